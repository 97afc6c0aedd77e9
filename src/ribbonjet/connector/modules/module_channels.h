#pragma once
// The message channels between the module bridges and their native module SDKs: an
// in-process hub of named channels, host calls with their reply envelopes, and callback
// handlers that check their arguments before the bridge sees them.

#include <qcoro/qcorotask.h>

#include <QString>
#include <functional>
#include <map>
#include <optional>

#include "ribbonjet/connector/modules/module_codec.h"

namespace rj::connector::modules {

class ChannelError : public std::runtime_error {
public:
    ChannelError(QString code, std::optional<QString> message, ModuleValue details = {})
        : std::runtime_error(
              (code + QStringLiteral(": ") + message.value_or(QString())).toStdString()),
          code(std::move(code)),
          message(std::move(message)),
          details(std::move(details)) {}
    QString code;
    std::optional<QString> message;
    ModuleValue details;
};

// Named channels; a handler answers each message once, now or later, on the UI thread.
class MessageChannelHub {
public:
    using Reply = std::function<void(std::optional<QByteArray>)>;
    using Handler = std::function<void(const QByteArray& message, Reply reply)>;

    static MessageChannelHub& instance();

    // An empty handler removes the channel's.
    void setHandler(const QString& channel, Handler handler);
    bool hasHandler(const QString& channel) const { return handlers_.count(channel) != 0; }
    // The reply, or none when nobody handles the channel. Delivered on the next event turn.
    QCoro::Task<std::optional<QByteArray>> send(QString channel, QByteArray message);

private:
    std::map<QString, Handler> handlers_;
};

// The fixed prefix of generated channels, then the family's segment and the API's name.
QString channelName(const QString& family, const QString& api, const QString& method);

class ModuleHostApi {
public:
    ModuleHostApi(MessageChannelHub& hub, const ModuleCodec& codec, QString family, QString api)
        : hub_(hub), codec_(codec), family_(std::move(family)), api_(std::move(api)) {}

    // The reply's first element (null for methods without a result); ChannelError for an
    // unhandled channel or an error reply.
    QCoro::Task<ModuleValue> call(QString method, ModuleValue arguments);

private:
    MessageChannelHub& hub_;
    const ModuleCodec& codec_;
    QString family_;
    QString api_;
};

struct Callback {
    QString method;
    int arity;
    std::function<void(const ModuleList&)> fn;
};

// Registers callback channels; each method gets its arguments once all are present.
void registerCallbacks(MessageChannelHub& hub, const ModuleCodec& codec, const QString& family,
                       const QString& api, std::vector<Callback> methods);

// The identifier a peripheral record carries (family A directly, family B in its nested
// device record); empty when it has none.
QString peripheralIdentifier(const ModuleValue& peripheral);

}  // namespace rj::connector::modules
