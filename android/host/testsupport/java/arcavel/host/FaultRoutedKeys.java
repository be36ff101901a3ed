// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

package arcavel.host;

import java.math.BigInteger;
import java.security.InvalidKeyException;
import java.security.KeyStore;
import java.security.NoSuchAlgorithmException;
import java.security.NoSuchProviderException;
import java.security.Principal;
import java.security.PrivateKey;
import java.security.Provider;
import java.security.PublicKey;
import java.security.SignatureException;
import java.security.cert.Certificate;
import java.security.cert.CertificateEncodingException;
import java.security.cert.CertificateException;
import java.security.cert.CertificateExpiredException;
import java.security.cert.CertificateNotYetValidException;
import java.security.cert.X509Certificate;
import java.util.Date;
import java.util.Set;

import javax.security.auth.x500.X500Principal;

/**
 * Keys that no JDK cipher accepts (they are not RSAKeys), so that "RSA/ECB/PKCS1Padding"
 * can only be set up with them by the fault cipher, which unwraps them. The JDK's Cipher
 * falls back to the next provider when one fails in init(); with these keys there is none,
 * so an injected init failure reaches the caller.
 */
final class FaultRoutedKeys {
    private FaultRoutedKeys() {
    }

    static KeyStore.PrivateKeyEntry entry(PrivateKey privateKey, X509Certificate certificate) {
        return new KeyStore.PrivateKeyEntry(new Private(privateKey),
                new Certificate[] { new RoutedCertificate(certificate) });
    }

    /** The JDK key inside a routed key; any other key as it is. */
    static java.security.Key unwrap(java.security.Key key) {
        if (key instanceof Private routed) {
            return routed.key;
        }
        if (key instanceof Public routed) {
            return routed.key;
        }
        return key;
    }

    static boolean isRouted(java.security.Key key) {
        return key instanceof Private || key instanceof Public;
    }

    static final class Private implements PrivateKey {
        private static final long serialVersionUID = 1L;
        private final PrivateKey key;

        Private(PrivateKey key) {
            this.key = key;
        }

        @Override
        public String getAlgorithm() {
            return key.getAlgorithm();
        }

        @Override
        public String getFormat() {
            return key.getFormat();
        }

        @Override
        public byte[] getEncoded() {
            return key.getEncoded();
        }
    }

    static final class Public implements PublicKey {
        private static final long serialVersionUID = 1L;
        private final PublicKey key;

        Public(PublicKey key) {
            this.key = key;
        }

        @Override
        public String getAlgorithm() {
            return key.getAlgorithm();
        }

        @Override
        public String getFormat() {
            return key.getFormat();
        }

        @Override
        public byte[] getEncoded() {
            return key.getEncoded();
        }
    }

    /** The stored certificate in every respect but its public key, which is routed. */
    private static final class RoutedCertificate extends X509Certificate {
        private static final long serialVersionUID = 1L;
        private final X509Certificate certificate;

        RoutedCertificate(X509Certificate certificate) {
            this.certificate = certificate;
        }

        @Override
        public PublicKey getPublicKey() {
            return new Public(certificate.getPublicKey());
        }

        @Override
        public void checkValidity()
                throws CertificateExpiredException, CertificateNotYetValidException {
            certificate.checkValidity();
        }

        @Override
        public void checkValidity(Date date)
                throws CertificateExpiredException, CertificateNotYetValidException {
            certificate.checkValidity(date);
        }

        @Override
        public int getVersion() {
            return certificate.getVersion();
        }

        @Override
        public BigInteger getSerialNumber() {
            return certificate.getSerialNumber();
        }

        @Override
        @SuppressWarnings("deprecation")
        public Principal getIssuerDN() {
            return certificate.getIssuerDN();
        }

        @Override
        public X500Principal getIssuerX500Principal() {
            return certificate.getIssuerX500Principal();
        }

        @Override
        @SuppressWarnings("deprecation")
        public Principal getSubjectDN() {
            return certificate.getSubjectDN();
        }

        @Override
        public X500Principal getSubjectX500Principal() {
            return certificate.getSubjectX500Principal();
        }

        @Override
        public Date getNotBefore() {
            return certificate.getNotBefore();
        }

        @Override
        public Date getNotAfter() {
            return certificate.getNotAfter();
        }

        @Override
        public byte[] getTBSCertificate() throws CertificateEncodingException {
            return certificate.getTBSCertificate();
        }

        @Override
        public byte[] getSignature() {
            return certificate.getSignature();
        }

        @Override
        public String getSigAlgName() {
            return certificate.getSigAlgName();
        }

        @Override
        public String getSigAlgOID() {
            return certificate.getSigAlgOID();
        }

        @Override
        public byte[] getSigAlgParams() {
            return certificate.getSigAlgParams();
        }

        @Override
        public boolean[] getIssuerUniqueID() {
            return certificate.getIssuerUniqueID();
        }

        @Override
        public boolean[] getSubjectUniqueID() {
            return certificate.getSubjectUniqueID();
        }

        @Override
        public boolean[] getKeyUsage() {
            return certificate.getKeyUsage();
        }

        @Override
        public int getBasicConstraints() {
            return certificate.getBasicConstraints();
        }

        @Override
        public byte[] getEncoded() throws CertificateEncodingException {
            return certificate.getEncoded();
        }

        @Override
        public void verify(PublicKey key) throws CertificateException, NoSuchAlgorithmException,
                InvalidKeyException, NoSuchProviderException, SignatureException {
            certificate.verify((PublicKey) unwrap(key));
        }

        @Override
        public void verify(PublicKey key, String sigProvider) throws CertificateException,
                NoSuchAlgorithmException, InvalidKeyException, NoSuchProviderException,
                SignatureException {
            certificate.verify((PublicKey) unwrap(key), sigProvider);
        }

        @Override
        public void verify(PublicKey key, Provider sigProvider) throws CertificateException,
                NoSuchAlgorithmException, InvalidKeyException, SignatureException {
            certificate.verify((PublicKey) unwrap(key), sigProvider);
        }

        @Override
        public String toString() {
            return certificate.toString();
        }

        @Override
        public boolean hasUnsupportedCriticalExtension() {
            return certificate.hasUnsupportedCriticalExtension();
        }

        @Override
        public Set<String> getCriticalExtensionOIDs() {
            return certificate.getCriticalExtensionOIDs();
        }

        @Override
        public Set<String> getNonCriticalExtensionOIDs() {
            return certificate.getNonCriticalExtensionOIDs();
        }

        @Override
        public byte[] getExtensionValue(String oid) {
            return certificate.getExtensionValue(oid);
        }
    }
}
