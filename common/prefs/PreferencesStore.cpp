#include "PreferencesStore.h"
#include "PrefsLog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <memory>

#include <sys/stat.h>

namespace veldry::prefs {

namespace {
std::map<QString, std::unique_ptr<PreferencesStore>> &sharedStores()
{
    static std::map<QString, std::unique_ptr<PreferencesStore>> stores;
    return stores;
}
} // namespace

int textToInt(const QString &text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n
           && (text[i] == u' ' || text[i] == u'\t' || text[i] == u'\n' || text[i] == u'\r'
               || text[i] == u'\v' || text[i] == u'\f'))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    qint64 value = 0;
    while (i < n && text[i] >= u'0' && text[i] <= u'9') {
        value = value * 10 + (text[i].unicode() - u'0');
        if (value > qint64(INT_MAX) + 1)
            value = qint64(INT_MAX) + 1; // saturate instead of overflowing
        ++i;
    }
    if (negative)
        value = -value;
    return int(std::clamp<qint64>(value, INT_MIN, INT_MAX));
}

PreferencesStore::PreferencesStore(QString programId)
    : m_programId(std::move(programId))
{
    read();
}

PreferencesStore &PreferencesStore::shared(const QString &programId)
{
    auto &stores = sharedStores();
    auto it = stores.find(programId);
    if (it == stores.end())
        it = stores.emplace(programId, std::make_unique<PreferencesStore>(programId)).first;
    return *it->second;
}

void PreferencesStore::resetShared()
{
    sharedStores().clear();
}

QString PreferencesStore::filePath() const
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u'/'
        + m_programId + QStringLiteral("/preferences.json");
}

void PreferencesStore::read()
{
    const bool later = std::exchange(m_readBefore, true);
    readFile(later);
    if (later && m_problem != ReadProblem::None && m_laterProblem)
        m_laterProblem(m_problem);
}

void PreferencesStore::readFile(bool later)
{
    const QString path = filePath();
    m_problem = ReadProblem::None;
    m_readError.clear();
    // Whether the file is missing or merely hidden behind a folder we may not search makes all the
    // difference: only a missing file may be created afresh.
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        const int error = errno;
        if (error == ENOENT) {
            if (!later) {
                m_values = {};
                return;
            }
            // Gone while the program runs: what it holds is the last state of the file, and the
            // server list's entries name the credential items by their keys. Write it back.
            if (!m_values.isEmpty()) {
                m_problem = ReadProblem::RemovedWhileRunning;
                m_dirty = true;
                qCWarning(lcPrefs).noquote()
                    << path << "was removed; the settings held are written back";
            }
            return;
        }
        m_problem = ReadProblem::Unreadable;
        m_readError = QString::fromLocal8Bit(std::strerror(error));
        qCWarning(lcPrefs).noquote() << "cannot read" << path << m_readError;
        return; // keep what we have; flushing would overwrite a file we could not read
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        m_problem = ReadProblem::Unreadable;
        m_readError = file.errorString();
        qCWarning(lcPrefs) << "cannot read" << file.fileName() << file.errorString();
        return; // keep what we have; flushing would overwrite a file we could not read
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    file.close();
    if (error.error == QJsonParseError::NoError && doc.isObject()) {
        m_values = doc.object();
        return;
    }
    // A damaged file is never overwritten: it is kept beside the new one under a new name.
    const QString kept = file.fileName() + QStringLiteral(".damaged-")
        + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddTHHmmsszzz"));
    if (QFile::rename(file.fileName(), kept)) {
        m_problem = ReadProblem::DamagedKeptAside;
        m_damagedKeptAs = kept;
        qCWarning(lcPrefs).noquote()
            << "preferences file" << file.fileName() << "is not valid JSON (" << error.errorString()
            << "); starting from the defaults, the damaged file is kept as" << kept;
    } else {
        m_problem = ReadProblem::DamagedNotMoved;
        qCWarning(lcPrefs).noquote() << "preferences file" << file.fileName()
                                     << "is not valid JSON and could not be moved aside";
    }
    // At start the defaults apply; later, what the program holds is the last good state of the
    // file, and dropping it would lose every setting at the next flush.
    if (!later)
        m_values = {};
    else if (m_problem == ReadProblem::DamagedKeptAside)
        m_dirty = true; // the file is gone now: the next synchronize writes the held ones back
}

void PreferencesStore::registerDefaults(const QVariantMap &defaults)
{
    for (auto it = defaults.begin(); it != defaults.end(); ++it)
        m_defaults.insert(it.key(), it.value());
}

bool PreferencesStore::contains(const QString &key) const
{
    return m_values.contains(key);
}

QVariant PreferencesStore::value(const QString &key) const
{
    const auto it = m_values.constFind(key);
    if (it != m_values.constEnd())
        return it->toVariant();
    return m_defaults.value(key);
}

QString PreferencesStore::text(const QString &key) const
{
    const QVariant v = value(key);
    return v.isValid() ? v.toString() : QString();
}

int PreferencesStore::integer(const QString &key) const
{
    return textToInt(text(key));
}

std::optional<TextMap> PreferencesStore::map(const QString &key) const
{
    const QVariant v = value(key);
    if (!v.isValid() || v.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    TextMap out;
    const QVariantMap m = v.toMap();
    for (auto it = m.begin(); it != m.end(); ++it)
        out.insert(it.key(), it.value().toString());
    return out;
}

void PreferencesStore::setValue(const QString &key, const QVariant &value)
{
    m_values.insert(key, QJsonValue::fromVariant(value));
    m_dirty = true;
}

void PreferencesStore::setMap(const QString &key, const TextMap &map)
{
    QJsonObject object;
    for (auto it = map.begin(); it != map.end(); ++it)
        object.insert(it.key(), it.value());
    m_values.insert(key, object);
    m_dirty = true;
}

void PreferencesStore::remove(const QString &key)
{
    if (m_values.contains(key)) {
        m_values.remove(key);
        m_dirty = true;
    }
}

bool PreferencesStore::synchronize()
{
    bool ok = true;
    if (m_dirty)
        ok = flush();
    read();
    return ok;
}

bool PreferencesStore::flush()
{
    const QString path = filePath();
    if (m_problem == ReadProblem::Unreadable || m_problem == ReadProblem::DamagedNotMoved) {
        qCWarning(lcPrefs) << "not writing" << path << "over a file that could not be read";
        return false;
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(lcPrefs) << "cannot write" << path << file.errorString();
        return false;
    }
    file.write(QJsonDocument(m_values).toJson(QJsonDocument::Indented));
    if (!file.commit()) {
        qCWarning(lcPrefs) << "cannot write" << path << file.errorString();
        return false;
    }
    m_dirty = false;
    return true;
}

} // namespace veldry::prefs
