// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

#include "jobs/entryjobs_p.h"

#include <QAtomicInt>

#include <new>

namespace Arcavel {

namespace {

// A block: how many of its objects live, then its slots, each with the way back to the block.
struct BlockHeader
{
    // Starts at the number of slots, not of objects made, so the block outlives its made objects
    // while slots are still to be filled.
    QAtomicInt alive;
};

struct Slot
{
    // Set before the object is made, since operator delete gets only the object's address and
    // finds the block through this.
    BlockHeader *block;
    alignas(EntryInfoPrivate) unsigned char object[sizeof(EntryInfoPrivate)];
};

// The header's size rounded up to Slot's alignment, so that the first slot is aligned: a 4-byte
// header with 8-byte slots gives (4 + 7) / 8 * 8 = 8.
constexpr std::size_t HeaderSize
        = (sizeof(BlockHeader) + alignof(Slot) - 1) / alignof(Slot) * alignof(Slot);

Slot *slotsOf(BlockHeader *block)
{
    return reinterpret_cast<Slot *>(reinterpret_cast<unsigned char *>(block) + HeaderSize);
}

BlockHeader *allocateBlock(int count)
{
    auto *block = new (::operator new(HeaderSize + sizeof(Slot) * std::size_t(count))) BlockHeader;
    // Relaxed is enough: no other thread can know the block yet.
    block->alive.storeRelaxed(count);
    return block;
}

// Lets go of count objects of block, and of the block with the last.
void release(BlockHeader *block, int count)
{
    // fetchAndAddOrdered() returns the count before the subtraction, so equality means that none
    // are left. With 3 slots and 1 made, giving back 2 sees 3 and keeps the block; deleting the
    // object then sees 1 and frees it.
    if (block->alive.fetchAndAddOrdered(-count) == count) {
        block->~BlockHeader();
        ::operator delete(block);
    }
}

} // namespace

void *EntryInfoPrivate::operator new(std::size_t size)
{
    Q_ASSERT(size == sizeof(EntryInfoPrivate));
    Q_UNUSED(size)
    BlockHeader *block = allocateBlock(1);
    Slot *slot = slotsOf(block);
    slot->block = block;
    return slot->object;
}

void EntryInfoPrivate::operator delete(void *object) noexcept
{
    if (!object)
        return;
    // Steps back from the object to the slot around it; this holds for single objects and those of
    // a list alike.
    auto *slot = reinterpret_cast<Slot *>(static_cast<unsigned char *>(object)
                                          - offsetof(Slot, object));
    release(slot->block, 1);
}

EntryInfoBlock::EntryInfoBlock(int count) : m_count(count)
{
    // With a count of zero or less there is no block, and the destructor's test keeps it from
    // using the null pointer.
    if (count > 0)
        m_block = allocateBlock(count);
}

EntryInfoBlock::~EntryInfoBlock()
{
    // Once every slot is made, the objects alone hold the block and it may already be freed, so it
    // must not be touched then.
    if (m_made < m_count)
        release(static_cast<BlockHeader *>(m_block), m_count - m_made);
}

EntryInfoPrivate *EntryInfoBlock::make()
{
    Q_ASSERT(m_made < m_count);
    auto *block = static_cast<BlockHeader *>(m_block);
    Slot *slot = slotsOf(block) + m_made++;
    slot->block = block;
    // Placement new allocates nothing; the object is later deleted like any other and gives back
    // its one slot.
    return new (slot->object) EntryInfoPrivate;
}

EntryInfo::EntryInfo() : d(new EntryInfoPrivate) { }

EntryInfo::EntryInfo(EntryInfoPrivate *d) : d(d) { }

EntryInfo::EntryInfo(const EntryInfo &other) = default;

EntryInfo &EntryInfo::operator=(const EntryInfo &other) = default;

EntryInfo::~EntryInfo() = default;

QString EntryInfo::key() const
{
    // In a const method d-> reads the shared data without detaching a copy.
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
                                          EntryInfo::KeyPairState keyPairState,
                                          EntryInfoBlock *block)
{
    auto *d = block ? block->make() : new EntryInfoPrivate;
    d->key = std::move(key);
    // Any mode other than Binary is listed as Text.
    d->kind = mode == JobPrivate::Binary ? EntryInfo::Binary : EntryInfo::Text;
    d->keyPairState = keyPairState;
    // The new data's reference count goes from 0 to 1 here.
    return EntryInfo(d);
}

void ListEntriesJobPrivate::appendInfo(QList<EntryInfo> *list, EntryInfo info)
{
    // An info without data is copied without touching a count.
    list->append(EntryInfo(static_cast<EntryInfoPrivate *>(nullptr)));
    // The list's element takes the data, and info leaves with the null pointer, which its
    // destructor accepts.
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
    // The returned list shares its data implicitly, so clearing entries at the next run leaves the
    // caller's copy as it was.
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
