#pragma once
// A multipart form body: text parts and file parts in the order they were added. Adding a
// part under a name that is already present replaces that part in place.

#include <QByteArray>
#include <QString>
#include <vector>

#include "foundation/json.h"

class QHttpMultiPart;
class QObject;

namespace qm::core {

class MultipartForm {
public:
    struct Part {
        QString name;
        QString text;  // text parts
        bool isFile = false;
        QString fileName;  // file parts
        QByteArray bytes;
        QByteArray contentType;
        bool operator==(const Part&) const = default;
    };

    MultipartForm& addText(const QString& name, const QString& value);
    // Any JSON scalar as text: a string as it is, numbers and booleans as written in JSON.
    MultipartForm& addValue(const QString& name, const Json& value);
    MultipartForm& addFile(const QString& name, const QString& fileName, const QByteArray& bytes,
                           const QByteArray& contentType = "application/octet-stream");

    // Adds a file part beside any of the same name (a list of files under one name).
    MultipartForm& appendFile(const QString& name, const QString& fileName, const QByteArray& bytes,
                              const QByteArray& contentType = "application/octet-stream");

    const std::vector<Part>& parts() const { return parts_; }
    bool isEmpty() const { return parts_.empty(); }
    // The text parts as name and value pairs, for the network log.
    std::vector<std::pair<QString, QString>> textFields() const;

    // The Qt form to send; owned by parent.
    QHttpMultiPart* toHttpMultiPart(QObject* parent) const;

    bool operator==(const MultipartForm&) const = default;

private:
    void put(Part part);
    std::vector<Part> parts_;
};

}  // namespace qm::core
