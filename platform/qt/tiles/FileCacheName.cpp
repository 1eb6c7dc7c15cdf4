#include "platform/qt/tiles/FileCacheName.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace tilebeat {

std::optional<QString> fileCacheName(const QString& path, const QString& madeWith, const QString& extension)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Only a name, not a seal: the quickest of Qt's hashes serves.
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (!hash.addData(&file))
        return std::nullopt;
    QFileInfo info(path);
    // Joined, not formatted: a file name may hold what `arg` would replace.
    hash.addData(QStringList { madeWith, QString::number(info.size()),
        QString::number(info.lastModified().toMSecsSinceEpoch()), info.fileName() }
                     .join('|')
                     .toUtf8());
    return QString::fromLatin1(hash.result().toHex()) + extension;
}

} // namespace tilebeat
