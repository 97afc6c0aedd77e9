/*
 * Turns bytes that arrive in pieces of any size into a status and a body. feed() appends them to
 * one buffer and repeats step() until it returns false, which means that more bytes are needed or
 * that the answer has ended. Each reading state takes its part from the front of the buffer and
 * picks the next state. A failure is a state of its own, entered through fail() and never left.
 * The caller also reports the end of the connection through closed(), because a body with neither
 * a length nor chunks has no other end.
 */
#include "ribbonjet/ipp/http_answer_reader.h"

namespace rj::ipp {

// Returns false so that a caller can fail and leave in one statement; status_ and body_ keep what
// was read so far.
bool HttpAnswerReader::fail(const QString& why) {
    state_ = State::failed;
    error_ = why;
    buffer_.clear();
    return false;
}

bool HttpAnswerReader::takeLine(QByteArray& line) {
    const qsizetype at = buffer_.indexOf('\n');
    if (at < 0) {
        // An unfinished line is measured too, otherwise a peer that never sends a line feed would
        // make the buffer grow without end. The false below means either "wait" or "failed";
        // feed() tells them apart by state_.
        if (headBytes_ + buffer_.size() > kMaxHead) fail(QStringLiteral("HTTP header too long"));
        return false;
    }
    // Not reset after an interim answer, so all 1xx heads, the final head and the trailer share
    // the one kMaxHead budget.
    headBytes_ += at + 1;
    if (headBytes_ > kMaxHead) return fail(QStringLiteral("HTTP header too long"));
    line = buffer_.left(at > 0 && buffer_[at - 1] == '\r' ? at - 1 : at);
    buffer_.remove(0, at + 1);
    return true;
}

bool HttpAnswerReader::takeChunkLine(QByteArray& line) {
    const qsizetype at = buffer_.indexOf('\n');
    if (at < 0) {
        if (buffer_.size() > kMaxChunkLine) fail(QStringLiteral("HTTP chunk line too long"));
        return false;
    }
    // Counts line ends as well: a chunk of one byte costs 3 bytes for "1" with its CRLF and 2 for
    // the CRLF after the data, so 5 in all.
    framingBytes_ += at + 1;
    if (at > kMaxChunkLine) return fail(QStringLiteral("HTTP chunk line too long"));
    if (framingBytes_ > kMaxChunkFraming) return fail(QStringLiteral("HTTP answer too large"));
    line = buffer_.left(at > 0 && buffer_[at - 1] == '\r' ? at - 1 : at);
    buffer_.remove(0, at + 1);
    return true;
}

bool HttpAnswerReader::feed(const QByteArray& bytes) {
    if (state_ == State::failed) return false;
    if (state_ == State::done) return true;
    buffer_.append(bytes);
    while (step()) {
    }
    return state_ != State::failed;
}

// One step of the state machine; false when it needs more bytes or has ended.
bool HttpAnswerReader::step() {
    QByteArray line;
    switch (state_) {
        case State::statusLine: {
            if (!takeLine(line)) return false;
            // "HTTP/1.1 200 OK": a version, a three-digit code, a reason.
            if (!line.startsWith("HTTP/1.") || line.size() < 12 || line[8] != ' ') {
                return fail(QStringLiteral("not an HTTP answer"));
            }
            bool ok = false;
            status_ = line.mid(9, 3).toInt(&ok);
            if (!ok || status_ < 100 || status_ > 999) {
                return fail(QStringLiteral("bad HTTP status"));
            }
            // An interim answer may have set these; its framing must not carry over to the answer
            // that follows.
            contentLength_ = -1;
            chunked_ = false;
            state_ = State::header;
            return true;
        }
        case State::header: {
            if (!takeLine(line)) return false;
            if (line.isEmpty()) {
                if (status_ < 200) {  // interim answer: the real one follows
                    state_ = State::statusLine;
                    return true;
                }
                // These two statuses have no body, whatever length the header fields announce.
                if (status_ == 204 || status_ == 304) {
                    state_ = State::done;
                    return false;
                }
                // Chunked framing wins over a Content-Length sent with it. With neither,
                // contentLength_ is still -1 and the body runs until the connection closes.
                state_ = chunked_ ? State::chunkSize : State::body;
                if (!chunked_ && contentLength_ == 0) {
                    state_ = State::done;
                    return false;
                }
                return true;
            }
            const qsizetype colon = line.indexOf(':');
            // Refuses a line without a colon as well as one with nothing before it.
            if (colon <= 0) return fail(QStringLiteral("bad HTTP header field"));
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "content-length") {
                bool ok = false;
                const qlonglong n = value.toLongLong(&ok);
                if (!ok || n < 0) return fail(QStringLiteral("bad Content-Length"));
                if (n > kMaxBody) return fail(QStringLiteral("HTTP answer too large"));
                contentLength_ = n;
            } else if (name == "transfer-encoding") {
                chunked_ = value.toLower().contains("chunked");
            }
            return true;
        }
        case State::body: {
            if (contentLength_ < 0) {
                if (body_.size() + buffer_.size() > kMaxBody) {
                    return fail(QStringLiteral("HTTP answer too large"));
                }
                body_.append(buffer_);
                buffer_.clear();
                return false;
            }
            // Takes no more than the announced length; surplus bytes stay in buffer_ and never
            // reach body_.
            const qsizetype take = std::min(contentLength_ - body_.size(), buffer_.size());
            body_.append(buffer_.left(take));
            buffer_.remove(0, take);
            if (body_.size() == contentLength_) state_ = State::done;
            return false;
        }
        case State::chunkSize: {
            if (!takeChunkLine(line)) return false;
            const qsizetype semi = line.indexOf(';');
            const QByteArray digits = (semi >= 0 ? line.left(semi) : line).trimmed();
            bool ok = false;
            // The size is hexadecimal and an extension after ";" is ignored: "1a;x=y" gives 26.
            const qlonglong n = digits.toLongLong(&ok, 16);
            if (!ok || n < 0 || digits.size() > 16) return fail(QStringLiteral("bad chunk size"));
            // Compared by subtraction, since body_.size() + n could overflow for a huge n.
            if (n > kMaxBody - body_.size()) return fail(QStringLiteral("HTTP answer too large"));
            chunkLeft_ = n;
            state_ = n == 0 ? State::trailer : State::chunkData;
            return true;
        }
        case State::chunkData: {
            const qsizetype take = std::min(chunkLeft_, buffer_.size());
            body_.append(buffer_.left(take));
            buffer_.remove(0, take);
            chunkLeft_ -= take;
            // The chunk goes on in a later feed(); chunkLeft_ remembers how much is still due.
            if (chunkLeft_ > 0) return false;
            state_ = State::chunkEnd;
            return true;
        }
        // The line break after the data is read as an empty line; any other text means that the
        // size and the data disagree.
        case State::chunkEnd:
            if (!takeChunkLine(line)) return false;
            if (!line.isEmpty()) return fail(QStringLiteral("bad chunk end"));
            state_ = State::chunkSize;
            return true;
        case State::trailer:
            if (!takeLine(line)) return false;
            if (line.isEmpty()) {
                state_ = State::done;
                return false;
            }
            return true;
        case State::done:
        case State::failed:
            return false;
    }
    return false;
}

// Only a body without a length may end this way. A close in the middle of the head, of a counted
// body or of the chunks is a truncated answer and fails.
bool HttpAnswerReader::closed() {
    if (state_ == State::body && contentLength_ < 0) {
        state_ = State::done;
        return true;
    }
    if (state_ == State::done) return true;
    if (state_ != State::failed) fail(QStringLiteral("connection closed before the answer ended"));
    return false;
}

}  // namespace rj::ipp
