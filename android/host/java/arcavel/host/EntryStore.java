// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

package arcavel.host;

import java.io.ByteArrayInputStream;
import java.io.ByteArrayOutputStream;
import java.io.DataInputStream;
import java.io.DataOutputStream;
import java.io.EOFException;
import java.io.IOException;
import java.nio.ByteBuffer;
import java.nio.channels.FileChannel;
import java.nio.channels.OverlappingFileLockException;
import java.nio.file.DirectoryIteratorException;
import java.nio.file.DirectoryStream;
import java.nio.file.FileAlreadyExistsException;
import java.nio.file.Files;
import java.nio.file.LinkOption;
import java.nio.file.NoSuchFileException;
import java.nio.file.NotDirectoryException;
import java.nio.file.Path;
import java.nio.file.StandardCopyOption;
import java.nio.file.StandardOpenOption;
import java.nio.file.attribute.FileAttribute;
import java.nio.file.attribute.PosixFilePermission;
import java.nio.file.attribute.PosixFilePermissions;
import java.security.GeneralSecurityException;
import java.security.KeyFactory;
import java.security.MessageDigest;
import java.security.NoSuchAlgorithmException;
import java.security.PrivateKey;
import java.security.cert.X509Certificate;
import java.security.spec.PKCS8EncodedKeySpec;
import java.util.ArrayList;
import java.util.Base64;
import java.util.Collections;
import java.util.EnumSet;
import java.util.List;
import java.util.Set;
import java.util.concurrent.ConcurrentHashMap;
import java.util.concurrent.ThreadLocalRandom;

/**
 * The files of the host key store: one per alias in one directory (0700), each file
 * (0600) holding the alias, the PKCS #8 private key and the DER certificate.
 *
 * Aliases are arbitrary strings ("/", "..", NUL, lone surrogates), so a file name never
 * contains alias text: it is "a" + the URL-safe base64 of the alias's UTF-16 code units
 * (lossless for every Java string), or, for aliases too long for one file name, "h" + the
 * SHA-256 of those code units. Every file also stores its full alias, which is what a
 * hashed name is checked against.
 *
 * Every change is a new file written beside the old one, synced and renamed over it, so
 * a crash leaves either the old entry or the new one. A crash can also leave the new one's
 * temporary file behind; the first opening of the store in a VM removes such leftovers. Files
 * are read only when asked for.
 */
final class EntryStore {
    record Entry(String alias, long created, PrivateKey privateKey, X509Certificate certificate) {
    }

    private static final String SUFFIX = ".entry";
    private static final char PLAIN = 'a';
    private static final char HASHED = 'h';
    // File names may have 255 bytes; this leaves room for the prefix and suffix.
    private static final int MAX_PLAIN_LENGTH = 200;
    private static final int HASHED_NAME_LENGTH = 1 + 64 + SUFFIX.length();
    private static final int MAGIC = 0x41564b53; // "AVKS"
    private static final int VERSION = 1;
    private static final long MAX_FILE_SIZE = 1 << 20;
    private static final String TEMPORARY_PREFIX = ".tmp-";
    private static final String TEMPORARY_SUFFIX = ".part";
    private static final int MAX_TEMPORARY_ATTEMPTS = 8;

    // The temporary files of this VM's writes in flight (absolute paths).
    private static final Set<String> IN_FLIGHT = ConcurrentHashMap.newKeySet();
    // The directories this VM has looked through for leftover temporaries.
    private static final Set<Path> SWEPT = ConcurrentHashMap.newKeySet();

    private static final FileAttribute<Set<PosixFilePermission>> DIRECTORY_MODE =
            PosixFilePermissions.asFileAttribute(PosixFilePermissions.fromString("rwx------"));
    private static final FileAttribute<Set<PosixFilePermission>> FILE_MODE =
            PosixFilePermissions.asFileAttribute(PosixFilePermissions.fromString("rw-------"));

    private final Path dir;

    EntryStore(Path dir) {
        this.dir = dir;
    }

    /**
     * The store in dir, once dir can exist and nobody but the user (and root) can change it
     * or the directories above it (see {@link KeyStoreTrust}); it works on dir's real path.
     */
    static EntryStore open(Path dir) throws IOException {
        new EntryStore(dir).checkUsable();
        return new EntryStore(KeyStoreTrust.trustedDirectory(dir));
    }

    /**
     * An opened store, for writing: its directory is made (0700) when missing, and its real
     * path, resolved when it was opened, is checked again, not resolved again. key names the
     * key store for a refusal.
     */
    static EntryStore forWriting(EntryStore store, Path key) throws IOException {
        createDirectory(store.dir);
        // In a sticky directory such as /tmp, someone else may have made it first.
        KeyStoreTrust.checkDirectory(store.dir, key);
        return store;
    }

    Path directory() {
        return dir;
    }

    /** Makes dir and its missing parents with mode 0700; an existing directory is left as it is. */
    static void createDirectory(Path dir) throws IOException {
        if (!Files.isDirectory(dir)) {
            Files.createDirectories(dir, DIRECTORY_MODE);
        }
    }

    /**
     * Fails when the directory can never exist: it, or its nearest existing ancestor, is
     * not a directory. A directory that is merely missing is an empty store.
     */
    void checkUsable() throws IOException {
        for (Path path = dir; path != null; path = path.getParent()) {
            if (Files.isDirectory(path)) {
                return;
            }
            if (Files.exists(path, LinkOption.NOFOLLOW_LINKS)) {
                throw new NotDirectoryException(path.toString());
            }
        }
    }

    Path file(String alias) {
        return dir.resolve(fileName(alias));
    }

    /** Whether a file exists for alias; a damaged one counts, so that it can be deleted. */
    boolean contains(String alias) {
        Path file = file(alias);
        if (!Files.exists(file)) {
            return false;
        }
        if (!isHashedName(file.getFileName().toString())) {
            return true;
        }
        try {
            return alias.equals(decodeAlias(readFile(file)));
        } catch (IOException e) {
            return true;
        }
    }

    List<String> aliases() throws IOException {
        List<String> result = new ArrayList<>();
        if (!Files.isDirectory(dir)) {
            checkUsable();
            return result;
        }
        try (DirectoryStream<Path> files = Files.newDirectoryStream(dir, new NameFilter("", SUFFIX))) {
            for (Path file : files) {
                String name = file.getFileName().toString();
                String alias = plainAlias(name);
                if (alias == null && isHashedName(name)) {
                    try {
                        alias = decodeAlias(readFile(file));
                    } catch (IOException e) {
                        continue; // damaged: its alias is unknown
                    }
                    if (!fileName(alias).equals(name)) {
                        continue;
                    }
                }
                if (alias != null) {
                    result.add(alias);
                }
            }
        }
        Collections.sort(result);
        return result;
    }

    /** The entry under alias, or null when there is none; IOException when its file is damaged. */
    Entry read(String alias) throws IOException {
        Path file = file(alias);
        byte[] bytes;
        try {
            bytes = readFile(file);
        } catch (NoSuchFileException e) {
            return null;
        }
        Entry entry = decode(file, bytes);
        if (!entry.alias().equals(alias)) {
            if (isHashedName(file.getFileName().toString())) {
                return null; // another alias with the same hash
            }
            throw damaged(file, "holds another alias");
        }
        return entry;
    }

    /**
     * Writes the entry's file: a temporary file beside it, synced and renamed over it. The
     * temporary is locked before the first byte goes in and until it has been renamed, so
     * that {@link #removeStaleTemporaries} (in any process) never takes it while it is written.
     */
    void write(Entry entry) throws IOException {
        createDirectory(dir);
        byte[] bytes = encode(entry);
        Path target = file(entry.alias());
        for (int attempt = 0; attempt < MAX_TEMPORARY_ATTEMPTS; ++attempt) {
            Path temporary = dir.resolve(TEMPORARY_PREFIX
                    + Long.toUnsignedString(ThreadLocalRandom.current().nextLong())
                    + TEMPORARY_SUFFIX).toAbsolutePath();
            String key = temporary.toString();
            IN_FLIGHT.add(key);
            try (FileChannel channel = FileChannel.open(temporary,
                    EnumSet.of(StandardOpenOption.CREATE_NEW, StandardOpenOption.WRITE),
                    FILE_MODE)) {
                channel.lock();
                if (!Files.exists(temporary, LinkOption.NOFOLLOW_LINKS)) {
                    continue; // a cleanup took it before it was locked: it was still empty
                }
                boolean renamed = false;
                try {
                    ByteBuffer buffer = ByteBuffer.wrap(bytes);
                    while (buffer.hasRemaining()) {
                        channel.write(buffer);
                    }
                    channel.force(true);
                    // rename(2): replaces an earlier entry in one step.
                    Files.move(temporary, target, StandardCopyOption.ATOMIC_MOVE);
                    renamed = true;
                } finally {
                    if (!renamed) {
                        Files.deleteIfExists(temporary);
                    }
                }
            } catch (FileAlreadyExistsException e) {
                continue;
            } finally {
                IN_FLIGHT.remove(key);
            }
            syncDirectory();
            return;
        }
        throw new IOException("cannot make a temporary file in " + dir);
    }

    /**
     * Removes the temporary files of writes that died on the way (a killed process leaves
     * one, possibly holding a whole private key): those that no live process holds locked.
     * Best effort; called whenever the store is opened, it looks through a directory once
     * per VM: the listing takes the whole directory, which would make every job cost as much
     * as the store has entries. A process that is killed leaves its temporaries to the next
     * process that opens the store.
     */
    void removeStaleTemporaries() {
        if (SWEPT.contains(dir) || !Files.isDirectory(dir, LinkOption.NOFOLLOW_LINKS)) {
            return;
        }
        try (DirectoryStream<Path> files = Files.newDirectoryStream(dir,
                new NameFilter(TEMPORARY_PREFIX, TEMPORARY_SUFFIX))) {
            for (Path file : files) {
                // Never open this VM's own: closing any descriptor of a file drops every lock
                // that this process holds on it.
                if (IN_FLIGHT.contains(file.toAbsolutePath().toString())) {
                    continue;
                }
                try (FileChannel channel = FileChannel.open(file, StandardOpenOption.WRITE,
                        LinkOption.NOFOLLOW_LINKS)) {
                    // Deleted while locked, so that a writer that locks it next finds it gone.
                    if (channel.tryLock() != null) {
                        Files.deleteIfExists(file);
                    }
                } catch (IOException | OverlappingFileLockException e) {
                    // gone already, in use, or not ours to open: left alone
                }
            }
            SWEPT.add(dir);
        } catch (IOException | DirectoryIteratorException e) {
            // an unreadable directory fails the operation that needs it, not this one; it is
            // looked through again at the next opening
        }
    }

    /** Unlinks alias's file; false when there was none. */
    boolean delete(String alias) throws IOException {
        Path file = file(alias);
        if (Files.isDirectory(file, LinkOption.NOFOLLOW_LINKS)) {
            throw damaged(file, "is a directory");
        }
        if (isHashedName(file.getFileName().toString())) {
            try {
                if (!alias.equals(decodeAlias(readFile(file)))) {
                    return false; // another alias with the same hash
                }
            } catch (NoSuchFileException e) {
                return false;
            } catch (IOException e) {
                // damaged: deleting it is how it goes away
            }
        }
        boolean removed = Files.deleteIfExists(file);
        if (removed) {
            syncDirectory();
        }
        return removed;
    }

    // So that a rename or unlink survives a crash as well as the file's contents.
    private void syncDirectory() {
        try (FileChannel channel = FileChannel.open(dir, StandardOpenOption.READ)) {
            channel.force(true);
        } catch (IOException e) {
            // Best effort: not every file system lets a directory be synced.
        }
    }

    static String fileName(String alias) {
        byte[] units = codeUnits(alias);
        String plain = Base64.getUrlEncoder().withoutPadding().encodeToString(units);
        if (plain.length() <= MAX_PLAIN_LENGTH) {
            return PLAIN + plain + SUFFIX;
        }
        return HASHED + sha256Hex(units) + SUFFIX;
    }

    private static String plainAlias(String name) {
        if (name.charAt(0) != PLAIN || !name.endsWith(SUFFIX)) {
            return null;
        }
        byte[] units;
        try {
            String encoded = name.substring(1, name.length() - SUFFIX.length());
            units = Base64.getUrlDecoder().decode(encoded);
        } catch (IllegalArgumentException e) {
            return null;
        }
        if (units.length % 2 != 0) {
            return null;
        }
        String alias = fromCodeUnits(units);
        return fileName(alias).equals(name) ? alias : null;
    }

    private static boolean isHashedName(String name) {
        return name.length() == HASHED_NAME_LENGTH && name.charAt(0) == HASHED
                && name.endsWith(SUFFIX);
    }

    private static byte[] codeUnits(String text) {
        byte[] bytes = new byte[text.length() * 2];
        for (int i = 0; i < text.length(); ++i) {
            char c = text.charAt(i);
            bytes[2 * i] = (byte) (c >>> 8);
            bytes[2 * i + 1] = (byte) c;
        }
        return bytes;
    }

    private static String fromCodeUnits(byte[] bytes) {
        char[] chars = new char[bytes.length / 2];
        for (int i = 0; i < chars.length; ++i) {
            chars[i] = (char) (((bytes[2 * i] & 0xff) << 8) | (bytes[2 * i + 1] & 0xff));
        }
        return new String(chars);
    }

    private static String sha256Hex(byte[] bytes) {
        byte[] digest;
        try {
            digest = MessageDigest.getInstance("SHA-256").digest(bytes);
        } catch (NoSuchAlgorithmException e) {
            throw new IllegalStateException("SHA-256 is missing", e);
        }
        StringBuilder hex = new StringBuilder(digest.length * 2);
        for (byte b : digest) {
            hex.append(Character.forDigit((b >>> 4) & 0xf, 16));
            hex.append(Character.forDigit(b & 0xf, 16));
        }
        return hex.toString();
    }

    /**
     * The file names with a prefix and a suffix. Not a glob: that compiles a regular expression
     * and links the VM's lambda machinery, which costs a short-lived VM more than the whole
     * listing.
     */
    private static final class NameFilter implements DirectoryStream.Filter<Path> {
        private final String prefix;
        private final String suffix;

        NameFilter(String prefix, String suffix) {
            this.prefix = prefix;
            this.suffix = suffix;
        }

        @Override
        public boolean accept(Path file) {
            String name = file.getFileName().toString();
            return name.length() >= prefix.length() + suffix.length() && name.startsWith(prefix)
                    && name.endsWith(suffix);
        }
    }

    private static byte[] readFile(Path file) throws IOException {
        KeyStoreTrust.checkEntryFile(file);
        if (Files.size(file) > MAX_FILE_SIZE) {
            throw damaged(file, "is too large");
        }
        return Files.readAllBytes(file);
    }

    // Format, big-endian: magic, u16 version, alias (int count + UTF-16 code units),
    // creation time (ms since the epoch), private key (int length + PKCS #8),
    // certificate (int length + DER).
    private static byte[] encode(Entry entry) throws IOException {
        ByteArrayOutputStream bytes = new ByteArrayOutputStream();
        try (DataOutputStream out = new DataOutputStream(bytes)) {
            out.writeInt(MAGIC);
            out.writeShort(VERSION);
            out.writeInt(entry.alias().length());
            out.writeChars(entry.alias());
            out.writeLong(entry.created());
            writeBlock(out, entry.privateKey().getEncoded());
            try {
                writeBlock(out, entry.certificate().getEncoded());
            } catch (GeneralSecurityException e) {
                throw new IOException("cannot encode the certificate", e);
            }
        }
        return bytes.toByteArray();
    }

    private static void writeBlock(DataOutputStream out, byte[] block) throws IOException {
        out.writeInt(block.length);
        out.write(block);
    }

    private static String decodeAlias(byte[] bytes) throws IOException {
        DataInputStream in = new DataInputStream(new ByteArrayInputStream(bytes));
        try {
            return readHeader(in, bytes.length);
        } catch (EOFException e) {
            throw new IOException("truncated key entry", e);
        }
    }

    private static String readHeader(DataInputStream in, int size) throws IOException {
        if (in.readInt() != MAGIC) {
            throw new IOException("not a key entry");
        }
        int version = in.readUnsignedShort();
        if (version != VERSION) {
            throw new IOException("key entry of unknown version " + version);
        }
        int count = in.readInt();
        if (count < 0 || count > size / 2) {
            throw new IOException("bad alias length");
        }
        char[] alias = new char[count];
        for (int i = 0; i < count; ++i) {
            alias[i] = in.readChar();
        }
        return new String(alias);
    }

    private static Entry decode(Path file, byte[] bytes) throws IOException {
        DataInputStream in = new DataInputStream(new ByteArrayInputStream(bytes));
        try {
            String alias = readHeader(in, bytes.length);
            long created = in.readLong();
            byte[] key = readBlock(in, bytes.length);
            byte[] certificate = readBlock(in, bytes.length);
            if (in.available() != 0) {
                throw damaged(file, "has trailing bytes");
            }
            PrivateKey privateKey =
                    KeyFactory.getInstance("RSA").generatePrivate(new PKCS8EncodedKeySpec(key));
            return new Entry(alias, created, privateKey, StoredCertificate.of(certificate));
        } catch (DamagedEntryException e) {
            throw e;
        } catch (EOFException e) {
            throw damaged(file, "is truncated");
        } catch (IOException | GeneralSecurityException e) {
            DamagedEntryException damaged = damaged(file, "holds no valid key pair");
            damaged.initCause(e);
            throw damaged;
        }
    }

    private static byte[] readBlock(DataInputStream in, int size) throws IOException {
        int length = in.readInt();
        if (length < 0 || length > size) {
            throw new IOException("bad block length");
        }
        byte[] block = new byte[length];
        in.readFully(block);
        return block;
    }

    private static DamagedEntryException damaged(Path file, String what) {
        return new DamagedEntryException("key entry file " + file + " " + what);
    }

    private static final class DamagedEntryException extends IOException {
        private static final long serialVersionUID = 1L;

        DamagedEntryException(String message) {
            super(message);
        }
    }
}
