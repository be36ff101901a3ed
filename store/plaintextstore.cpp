#include "store/plaintextstore_p.h"

#include "store/servicename_p.h"

#include <QCoreApplication>
#include <QList>
#include <QPair>
#include <QStringList>

namespace Arcavel {

namespace {

const char *const Context = "Arcavel::PlainTextStore";

QString typeKey(const QString &key)
{
    return key + QLatin1String("/type");
}

QString dataKey(const QString &key)
{
    return key + QLatin1String("/data");
}

// Missing: no value, or one that holds a null string or byte array. Qt 5's QVariant::isNull()
// is true for all of these; Qt 6's only for the first.
bool isMissing(const QVariant &value)
{
    if (value.isNull())
        return true;
    switch (value.userType()) {
    case QMetaType::QString:
        return value.toString().isNull();
    case QMetaType::QByteArray:
        return value.toByteArray().isNull();
    default:
        return false;
    }
}

// Every value stored below key (key + "/..."), with its full key.
QList<QPair<QString, QVariant>> valuesBelow(QSettings *settings, const QString &key)
{
    QList<QPair<QString, QVariant>> values;
    settings->beginGroup(key);
    const QStringList children = settings->allKeys();
    settings->endGroup();
    for (const QString &child : children) {
        const QString fullKey = key + QLatin1Char('/') + child;
        values.append(qMakePair(fullKey, settings->value(fullKey)));
    }
    return values;
}

} // namespace

PlainTextStore::PlainTextStore(const QString &service, QSettings *settings)
    : m_localSettings(settings ? nullptr : serviceSettings(service).release()),
      m_actualSettings(settings ? settings : m_localSettings.data()),
      m_error(NoError)
{ }

PlainTextStore::~PlainTextStore() = default;

bool PlainTextStore::contains(const QString &key) const
{
    // An entry exists when its payload does; a missing kind reads as Text.
    return m_actualSettings->contains(dataKey(key));
}

QByteArray PlainTextStore::readData(const QString &key)
{
    return read(dataKey(key)).toByteArray();
}

JobPrivate::Mode PlainTextStore::readMode(const QString &key)
{
    return JobPrivate::stringToMode(read(typeKey(key)).toString());
}

void PlainTextStore::write(const QString &key, const QByteArray &data, JobPrivate::Mode mode)
{
    // On settings that have failed already, the status after a sync would tell nothing about
    // this write; store nothing and report the failure.
    if (m_actualSettings->status() == QSettings::NoError) {
        m_actualSettings->setValue(typeKey(key), QVariant(JobPrivate::modeToString(mode)));
        m_actualSettings->setValue(dataKey(key), QVariant(data));
        m_actualSettings->sync();
    }
    setErrorFromStatus(QT_TRANSLATE_NOOP("Arcavel::PlainTextStore",
                                         "Could not store data in settings: access error"),
                       QT_TRANSLATE_NOOP("Arcavel::PlainTextStore",
                                         "Could not store data in settings: format error"));
}

void PlainTextStore::remove(const QString &key)
{
    if (m_actualSettings->status() == QSettings::NoError) {
        // QSettings::remove() also takes everything below the key, and below K/type and K/data
        // lie the entries of the keys K/type/... and K/data/...: they are put back.
        const QList<QPair<QString, QVariant>> kept = valuesBelow(m_actualSettings, typeKey(key))
                + valuesBelow(m_actualSettings, dataKey(key));
        m_actualSettings->remove(typeKey(key));
        m_actualSettings->remove(dataKey(key));
        for (const auto &value : kept)
            m_actualSettings->setValue(value.first, value.second);
        m_actualSettings->sync();
    }
    setErrorFromStatus(QT_TRANSLATE_NOOP("Arcavel::PlainTextStore",
                                         "Could not delete data from settings: access error"),
                       QT_TRANSLATE_NOOP("Arcavel::PlainTextStore",
                                         "Could not delete data from settings: format error"));
}

QVariant PlainTextStore::read(const QString &key)
{
    const QVariant value = m_actualSettings->value(key, QVariant());
    if (isMissing(value))
        setError(EntryNotFound,
                 QCoreApplication::translate("Arcavel::PlainTextStore", "Entry not found"));
    else
        setError(NoError, QString());
    return value;
}

void PlainTextStore::setError(Error error, const QString &errorString)
{
    m_error = error;
    m_errorString = errorString;
}

void PlainTextStore::setErrorFromStatus(const char *accessErrorText, const char *formatErrorText)
{
    switch (m_actualSettings->status()) {
    case QSettings::NoError:
        setError(NoError, QString());
        break;
    case QSettings::AccessError:
        setError(AccessDenied, QCoreApplication::translate(Context, accessErrorText));
        break;
    default:
        setError(OtherError, QCoreApplication::translate(Context, formatErrorText));
        break;
    }
}

Error PlainTextStore::error() const
{
    return m_error;
}

QString PlainTextStore::errorString() const
{
    return m_errorString;
}

} // namespace Arcavel
