// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

package arcavel.host;

import android.security.KeyPairGeneratorSpec;

import java.io.IOException;
import java.io.InputStream;
import java.net.MalformedURLException;
import java.net.URL;
import java.net.URLClassLoader;
import java.nio.file.Path;
import java.security.CodeSource;
import java.security.KeyPair;
import java.security.ProviderException;
import java.security.cert.X509Certificate;
import java.util.ArrayList;
import java.util.List;
import java.util.jar.Attributes;
import java.util.jar.JarFile;
import java.util.jar.Manifest;

/**
 * Makes the self-signed certificate of a new key pair with BouncyCastle, which is not on the
 * class path: its jars, named in this jar's manifest, are opened only when a certificate is to
 * be made. On the class path every look-up of a service (the JDK's security event logger does one
 * when it first parses a certificate) would open them all, in every process that only reads or
 * deletes an entry.
 */
public interface CertificateMaker {
    /** The certificate of pair with the subject, serial number and validity of spec. */
    X509Certificate make(KeyPairGeneratorSpec spec, KeyPair pair, boolean platformTimes);

    /** The maker, loaded with BouncyCastle the first time. */
    static CertificateMaker get() {
        return Loaded.MAKER;
    }

    /** Where this jar's manifest says BouncyCastle is, resolved as a Class-Path entry would be. */
    private static URL[] bouncyCastle() throws IOException {
        CodeSource source = CertificateMaker.class.getProtectionDomain().getCodeSource();
        URL jar = source == null ? null : source.getLocation();
        List<URL> urls = new ArrayList<>();
        if (jar == null || !"file".equals(jar.getProtocol())) {
            return new URL[0];
        }
        Path path;
        try {
            path = Path.of(jar.toURI());
        } catch (java.net.URISyntaxException | IllegalArgumentException e) {
            throw new IOException(e);
        }
        if (!path.toFile().isFile()) {
            return new URL[0];
        }
        Manifest manifest;
        try (JarFile file = new JarFile(path.toFile())) {
            manifest = file.getManifest();
        }
        String entries = manifest == null ? null
                : manifest.getMainAttributes().getValue(Loaded.ATTRIBUTE);
        if (entries != null) {
            for (String entry : entries.trim().split("\\s+")) {
                if (!entry.isEmpty()) {
                    try {
                        urls.add(new URL(jar, entry));
                    } catch (MalformedURLException e) {
                        // As the class path does: an entry that is no URL is passed over.
                    }
                }
            }
        }
        return urls.toArray(new URL[0]);
    }

    /** Holds the maker once loaded. */
    final class Loaded {
        static final Attributes.Name ATTRIBUTE = new Attributes.Name("Arcavel-Certificate-Path");
        static final String IMPLEMENTATION = "arcavel.host.SelfSignedCertificateMaker";
        static final CertificateMaker MAKER = load();

        private Loaded() {
        }

        private static CertificateMaker load() {
            try {
                ClassLoader loader = new BouncyCastleLoader(bouncyCastle(),
                        CertificateMaker.class.getClassLoader());
                return (CertificateMaker) Class.forName(IMPLEMENTATION, true, loader)
                        .getDeclaredConstructor().newInstance();
            } catch (IOException | ReflectiveOperationException | LinkageError e) {
                throw new ProviderException("cannot load BouncyCastle for the certificate", e);
            }
        }
    }

    /**
     * BouncyCastle's jars over the class path; the maker itself is defined here, from this jar,
     * so that its references to BouncyCastle resolve through this loader.
     */
    final class BouncyCastleLoader extends URLClassLoader {
        BouncyCastleLoader(URL[] urls, ClassLoader parent) {
            super(urls, parent);
        }

        @Override
        protected Class<?> loadClass(String name, boolean resolve) throws ClassNotFoundException {
            if (!name.equals(Loaded.IMPLEMENTATION)
                    && !name.startsWith(Loaded.IMPLEMENTATION + "$")) {
                return super.loadClass(name, resolve);
            }
            synchronized (getClassLoadingLock(name)) {
                Class<?> loaded = findLoadedClass(name);
                if (loaded == null) {
                    String resource = name.replace('.', '/') + ".class";
                    try (InputStream in = getParent().getResourceAsStream(resource)) {
                        if (in == null) {
                            throw new ClassNotFoundException(name);
                        }
                        byte[] bytes = in.readAllBytes();
                        loaded = defineClass(name, bytes, 0, bytes.length,
                                CertificateMaker.class.getProtectionDomain());
                    } catch (IOException e) {
                        throw new ClassNotFoundException(name, e);
                    }
                }
                if (resolve) {
                    resolveClass(loaded);
                }
                return loaded;
            }
        }
    }
}
