#include "services/services_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace tovrel {

namespace {

QString quoted(const QString& text) {
    return QStringLiteral("“%1”").arg(text);
}

} // namespace

QJsonObject serviceEntryJson(const ServiceConfig& config) {
    QJsonObject entry{{"name", config.name}, {"request", config.request}};
    if (config.method != QLatin1String("GET")) entry["method"] = config.method;
    if (!config.headers.isEmpty()) entry["headers"] = config.headers;
    switch (config.body) {
    case BodyKind::None:
        break;
    case BodyKind::Json:
        entry["json"] = config.fields;
        break;
    case BodyKind::Form:
        entry["form"] = config.fields;
        break;
    case BodyKind::Multipart:
        entry["multipart"] = config.fields;
        break;
    }
    if (!config.answer.isEmpty()) entry["answer"] = config.answer;
    if (!config.regexes.isEmpty()) entry["regex"] = QJsonArray::fromStringList(config.regexes);
    return entry;
}

std::optional<QString> writeServiceEntry(const QString& shownPath, int number,
                                         const std::optional<ServiceConfig>& entry) {
    // A link (dotfile managers make them) is written through: the file it points to is replaced and the
    // link stays.
    QString path = shownPath;
    const QFileInfo link(shownPath);
    if (link.isSymLink())
        path = link.canonicalFilePath().isEmpty() ? link.symLinkTarget() : link.canonicalFilePath();
    QJsonObject root;
    QFile existing(path);
    if (existing.exists()) {
        if (!existing.open(QIODevice::ReadOnly)) return QStringLiteral("无法读取%1").arg(quoted(shownPath));
        const QByteArray bytes = existing.read(maxServicesFileSize + 1);
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
        // Never overwrite what the user could not get back.
        if (bytes.size() > maxServicesFileSize || error.error != QJsonParseError::NoError ||
            !document.isObject() ||
            (document.object().contains("services") && !document.object().value("services").isObject()))
            return QStringLiteral("%1不是有效的服务配置文件，未保存").arg(quoted(shownPath));
        root = document.object();
    }
    QJsonObject services = root.value("services").toObject();
    const QString key = QString::number(number);
    if (entry)
        services[key] = serviceEntryJson(*entry);
    else
        services.remove(key);
    if (services.isEmpty())
        root.remove("services");
    else
        root["services"] = services;

    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath()))
        return QStringLiteral("无法创建文件夹%1").arg(quoted(info.absolutePath()));
    const QByteArray bytes = QJsonDocument(root).toJson(QJsonDocument::Indented);
    // A temporary file of mode 0600 in the same folder, renamed over the old one.
    QByteArray temporary = QFile::encodeName(info.absolutePath() + QStringLiteral("/.services.json.XXXXXX"));
    const int fd = mkstemp(temporary.data());
    if (fd < 0) return QStringLiteral("无法写入%1").arg(quoted(shownPath));
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t step =
            ::write(fd, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
        if (step <= 0) break;
        written += step;
    }
    const bool whole = written == bytes.size() && fchmod(fd, S_IRUSR | S_IWUSR) == 0 && fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!whole || !closed || std::rename(temporary.constData(), QFile::encodeName(path).constData()) != 0) {
        ::unlink(temporary.constData());
        return QStringLiteral("无法写入%1").arg(quoted(shownPath));
    }
    return std::nullopt;
}

} // namespace tovrel
