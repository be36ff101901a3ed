// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

#ifndef SCRATCHMOUNT_H
#define SCRATCHMOUNT_H

// A small tmpfs that a test mounts on a directory of its own (root only), to fill it up or to
// make it read-only. Unmounted when it goes.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <sys/mount.h>
#include <unistd.h>

class ScratchMount
{
public:
    // Mounts a tmpfs of sizeKiB on dir; mounted() tells whether that worked.
    ScratchMount(const QString &dir, int sizeKiB) : m_dir(QFile::encodeName(dir))
    {
        const QByteArray options = "size=" + QByteArray::number(sizeKiB) + "k,mode=0700";
        m_mounted = geteuid() == 0
                && ::mount("tmpfs", m_dir.constData(), "tmpfs", 0, options.constData()) == 0;
    }
    ~ScratchMount()
    {
        if (m_mounted)
            ::umount2(m_dir.constData(), MNT_DETACH);
    }
    ScratchMount(const ScratchMount &) = delete;
    ScratchMount &operator=(const ScratchMount &) = delete;

    bool mounted() const { return m_mounted; }
    bool makeReadOnly()
    {
        return m_mounted
                && ::mount("tmpfs", m_dir.constData(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr)
                == 0;
    }

private:
    QByteArray m_dir;
    bool m_mounted = false;
};

#endif // SCRATCHMOUNT_H
