#pragma once
// Reads one HTTP/1.1 answer as it arrives: status line, header fields, then a body framed by
// Content-Length, by chunks or by the end of the connection. Interim 1xx answers are skipped.
// Sizes are capped and every length is checked before it is used.

#include <QByteArray>
#include <QString>

namespace rj::ipp {

class HttpAnswerReader {
public:
    // Status line, header fields and trailer together.
    static constexpr qsizetype kMaxHead = 64 * 1024;
    static constexpr qsizetype kMaxBody = 4 * 1024 * 1024;
    // The chunk-size and chunk-end lines of a chunked body: they count against a bound of
    // their own, so that an answer in many small chunks is not taken for a long header.
    static constexpr qsizetype kMaxChunkFraming = 4 * 1024 * 1024;
    static constexpr qsizetype kMaxChunkLine = 4 * 1024;

    // False once the answer is malformed or too large (see error()).
    bool feed(const QByteArray& bytes);
    // The peer closed the connection: ends a body framed by the close, else fails.
    bool closed();

    bool isDone() const { return state_ == State::done; }
    bool hasFailed() const { return state_ == State::failed; }
    int status() const { return status_; }
    const QByteArray& body() const { return body_; }
    const QString& error() const { return error_; }

private:
    enum class State {
        statusLine,
        header,
        body,
        chunkSize,
        chunkData,
        chunkEnd,
        trailer,
        done,
        failed
    };
    bool fail(const QString& why);
    bool step();
    // One line ending in CRLF (or LF) from the buffer; false when none is whole yet. Head
    // lines count against kMaxHead, chunk lines against kMaxChunkFraming.
    bool takeLine(QByteArray& line);
    bool takeChunkLine(QByteArray& line);

    State state_ = State::statusLine;
    QByteArray buffer_;
    qsizetype headBytes_ = 0;
    qsizetype framingBytes_ = 0;
    int status_ = 0;
    qsizetype contentLength_ = -1;
    bool chunked_ = false;
    qsizetype chunkLeft_ = 0;
    QByteArray body_;
    QString error_;
};

}  // namespace rj::ipp
