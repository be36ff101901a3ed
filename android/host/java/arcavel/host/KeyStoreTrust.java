// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

package arcavel.host;

import java.io.IOException;
import java.nio.file.AccessDeniedException;
import java.nio.file.Files;
import java.nio.file.LinkOption;
import java.nio.file.NoSuchFileException;
import java.nio.file.Path;
import java.util.Map;

import com.sun.security.auth.module.UnixSystem;

/**
 * What the host key store trusts, as ssh and gpg do: only places that nobody but the user
 * (and root) can change. Another local user who could write into the key-store directory,
 * or swap one of the directories above it, could plant a key pair of their own, and the
 * next write would encrypt the secret for them.
 *
 * - The key-store directory is owned by the user and not writable by group or others.
 * - Every directory above it is owned by the user or by root and not writable by group or
 *   others, unless it is root-owned and sticky like /tmp (there nobody can rename or remove
 *   what another user made).
 * - Symbolic links are resolved once and every directory of the real path is checked; the
 *   store then works on that real path, so a link changed later does not redirect it.
 * - An entry file is a regular file (not a link), owned by the user, and neither group nor
 *   others have any access to it.
 *
 * A refusal is an AccessDeniedException naming the path and the reason.
 */
final class KeyStoreTrust {
    private static final int TYPE_MASK = 0170000;
    private static final int DIRECTORY = 0040000;
    private static final int REGULAR_FILE = 0100000;
    private static final int SYMBOLIC_LINK = 0120000;
    private static final int STICKY = 01000;
    private static final int GROUP_OR_OTHERS_WRITE = 0022;
    private static final int GROUP_OR_OTHERS_ANY = 0077;
    private static final int ROOT = 0;

    private static volatile Integer uid;

    private KeyStoreTrust() {
    }

    /**
     * The real path of dir, after checking it (when it exists) and every directory above it.
     * A missing directory counts as the user's own: the store makes it (0700) when it first
     * writes, and checks it again then.
     */
    static Path trustedDirectory(Path dir) throws IOException {
        Path absolute = dir.toAbsolutePath().normalize();
        Path existing = absolute;
        while (existing != null && !Files.exists(existing)) {
            existing = existing.getParent();
        }
        if (existing == null) {
            throw new NoSuchFileException(absolute.toString());
        }
        Path real = existing.toRealPath().resolve(existing.relativize(absolute));
        checkDirectory(real, absolute);
        return real;
    }

    /**
     * Checks a directory path that has no symbolic links (a real path), its missing tail
     * aside; a link found in it is refused. key names the key store for the message.
     */
    static void checkDirectory(Path real, Path key) throws IOException {
        Path current = real.getRoot();
        checkAncestor(current, key);
        for (Path name : real) {
            current = current.resolve(name);
            Map<String, Object> attributes;
            try {
                attributes = attributes(current);
            } catch (NoSuchFileException e) {
                return; // the rest is made by the store itself
            }
            if (current.equals(real)) {
                checkKeyStoreDirectory(current, attributes, key);
            } else {
                checkAncestor(current, attributes, key);
            }
        }
    }

    /** Checks an entry file before it is read; NoSuchFileException when there is none. */
    static void checkEntryFile(Path file) throws IOException {
        Map<String, Object> attributes = attributes(file);
        int mode = (Integer) attributes.get("mode");
        int type = mode & TYPE_MASK;
        if (type == SYMBOLIC_LINK) {
            throw refused(file, null, "the key entry is a symbolic link");
        }
        if (type != REGULAR_FILE) {
            return; // not an entry at all: reading it fails as for any damaged entry
        }
        int owner = (Integer) attributes.get("uid");
        if (owner != currentUid()) {
            throw refused(file, null, "the key entry is owned by uid " + owner
                    + ", not by uid " + currentUid());
        }
        if ((mode & GROUP_OR_OTHERS_ANY) != 0) {
            throw refused(file, null, "the key entry is accessible by group or others (mode "
                    + octal(mode) + ")");
        }
    }

    private static void checkKeyStoreDirectory(Path dir, Map<String, Object> attributes, Path key)
            throws IOException {
        int mode = (Integer) attributes.get("mode");
        int owner = (Integer) attributes.get("uid");
        checkIsDirectory(dir, mode, key);
        if (owner != currentUid()) {
            throw refused(dir, key, "owned by uid " + owner + ", not by uid " + currentUid());
        }
        if ((mode & GROUP_OR_OTHERS_WRITE) != 0) {
            throw refused(dir, key, "writable by group or others (mode " + octal(mode) + ")");
        }
    }

    private static void checkAncestor(Path dir, Path key) throws IOException {
        checkAncestor(dir, attributes(dir), key);
    }

    private static void checkAncestor(Path dir, Map<String, Object> attributes, Path key)
            throws IOException {
        int mode = (Integer) attributes.get("mode");
        int owner = (Integer) attributes.get("uid");
        checkIsDirectory(dir, mode, key);
        if (owner != currentUid() && owner != ROOT) {
            throw refused(dir, key, "owned by uid " + owner + ", neither by uid " + currentUid()
                    + " nor by root");
        }
        if ((mode & GROUP_OR_OTHERS_WRITE) != 0 && !(owner == ROOT && (mode & STICKY) != 0)) {
            throw refused(dir, key, "writable by group or others and not a root-owned sticky"
                    + " directory (mode " + octal(mode) + ")");
        }
    }

    // A link here was not there when the path was resolved: someone is changing it.
    private static void checkIsDirectory(Path dir, int mode, Path key) throws IOException {
        if ((mode & TYPE_MASK) == SYMBOLIC_LINK) {
            throw refused(dir, key, "a symbolic link where a directory was");
        }
        if ((mode & TYPE_MASK) != DIRECTORY) {
            throw refused(dir, key, "not a directory");
        }
    }

    private static Map<String, Object> attributes(Path path) throws IOException {
        return Files.readAttributes(path, "unix:mode,uid", LinkOption.NOFOLLOW_LINKS);
    }

    // The real user id, as ssh takes it. Not the owner of /proc/self: that is root in a
    // process that made itself non-dumpable.
    private static int currentUid() {
        Integer known = uid;
        if (known == null) {
            known = (int) new UnixSystem().getUid();
            uid = known;
        }
        return known;
    }

    private static String octal(int mode) {
        return "0" + Integer.toOctalString(mode & 07777);
    }

    private static AccessDeniedException refused(Path path, Path key, String reason) {
        String context = key == null || key.equals(path) ? "host key store refused: "
                : "host key store " + key + " refused: ";
        return new AccessDeniedException(path.toString(), null, context + reason);
    }
}
