// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

#include "jobs/entryjobs_p.h"

namespace Arcavel {

EntryInfo::EntryInfo() : d(new EntryInfoPrivate) { }

EntryInfo::EntryInfo(EntryInfoPrivate *d) : d(d) { }

EntryInfo::EntryInfo(const EntryInfo &other) = default;

EntryInfo &EntryInfo::operator=(const EntryInfo &other) = default;

EntryInfo::~EntryInfo() = default;

QString EntryInfo::key() const
{
    return d->key;
}

EntryInfo::Kind EntryInfo::kind() const
{
    return d->kind;
}

EntryInfo::KeyPairState EntryInfo::keyPairState() const
{
    return d->keyPairState;
}

ListEntriesJobPrivate::ListEntriesJobPrivate(const QString &service, ListEntriesJob *q)
    : JobPrivate(service, q)
{ }

void ListEntriesJobPrivate::clearRunOutput()
{
    entries.clear();
}

EntryInfo ListEntriesJobPrivate::makeInfo(QString key, JobPrivate::Mode mode,
                                          EntryInfo::KeyPairState keyPairState)
{
    auto *d = new EntryInfoPrivate;
    d->key = std::move(key);
    d->kind = mode == JobPrivate::Binary ? EntryInfo::Binary : EntryInfo::Text;
    d->keyPairState = keyPairState;
    return EntryInfo(d);
}

void ListEntriesJobPrivate::appendInfo(QList<EntryInfo> *list, EntryInfo info)
{
    // An info without data is copied without touching a count.
    list->append(EntryInfo(static_cast<EntryInfoPrivate *>(nullptr)));
    list->last().swap(info);
}

ListEntriesJob::ListEntriesJob(const QString &service, QObject *parent)
    : Job(new ListEntriesJobPrivate(service, this), parent)
{ }

bool ListEntriesJob::isKeyPairCheckEnabled() const
{
    return static_cast<const ListEntriesJobPrivate *>(d)->keyPairCheck;
}

void ListEntriesJob::setKeyPairCheckEnabled(bool enabled)
{
    static_cast<ListEntriesJobPrivate *>(d)->keyPairCheck = enabled;
}

QList<EntryInfo> ListEntriesJob::entries() const
{
    return static_cast<const ListEntriesJobPrivate *>(d)->entries;
}

DeleteAllEntriesJobPrivate::DeleteAllEntriesJobPrivate(const QString &service,
                                                       DeleteAllEntriesJob *q)
    : JobPrivate(service, q)
{ }

DeleteAllEntriesJob::DeleteAllEntriesJob(const QString &service, QObject *parent)
    : Job(new DeleteAllEntriesJobPrivate(service, this), parent)
{ }

} // namespace Arcavel
