/*
 * Carries encoded messages over named channels in both directions, using the hub's one map from
 * channel name to handler. Outgoing calls are encoded, sent through the hub and their reply list
 * unpacked into a value or a ChannelError. Incoming calls reach handlers that decode and check the
 * arguments, run the function and answer with a list of the same form. A channel needs its handler
 * set before anything is sent on it.
 */
#include "ribbonjet/connector/modules/module_channels.h"

#include <QCoreApplication>
#include <QMetaObject>

#include "foundation/async/pending.h"

namespace rj::connector::modules {

MessageChannelHub& MessageChannelHub::instance() {
    static MessageChannelHub one;
    return one;
}

void MessageChannelHub::setHandler(const QString& channel, Handler handler) {
    // An empty handler removes the channel; a second one for the same name replaces the first.
    if (handler) {
        handlers_[channel] = std::move(handler);
    } else {
        handlers_.erase(channel);
    }
}

QCoro::Task<std::optional<QByteArray>> MessageChannelHub::send(QString channel,
                                                               QByteArray message) {
    qm::Pending<std::optional<QByteArray>> reply;
    const auto it = handlers_.find(channel);
    // No handler gives nullopt at once, which ModuleHostApi::call turns into "channel-error".
    if (it == handlers_.end()) co_return std::nullopt;
    // Copied so that the queued call stays valid if the channel is replaced or removed before it
    // runs.
    Handler h = it->second;
    // Queued, so the handler runs in a later pass of the application's event loop and never inside
    // send itself. There is no time limit here: a handler that does not reply leaves the wait
    // open, and ModuleBridgeBase::call sets the bound.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [h, message, reply]() mutable {
            h(message, [reply](std::optional<QByteArray> r) mutable {
                qm::znCompleteSafe(reply, std::move(r));
            });
        },
        Qt::QueuedConnection);
    co_return co_await reply;
}

// Both sides must build the identical name; for example, the family B send call ends in
// "feasy.FeasyBleHostApi.send".
QString channelName(const QString& family, const QString& api, const QString& method) {
    return QStringLiteral("dev.quillmark.pigeon.") + family + QLatin1Char('.') + api +
           QLatin1Char('.') + method;
}

QCoro::Task<ModuleValue> ModuleHostApi::call(QString method, ModuleValue arguments) {
    const QString name = channelName(family_, api_, method);
    const QByteArray message = codec_.encode(arguments);
    QCoro::Task<std::optional<QByteArray>> sent = hub_.send(name, message);
    const std::optional<QByteArray> raw = co_await std::move(sent);
    if (!raw) {
        throw ChannelError(QStringLiteral("channel-error"),
                           QStringLiteral("Unable to establish connection on channel: \"") + name +
                               QStringLiteral("\"."));
    }
    const ModuleValue reply = codec_.decode(*raw);
    const ModuleList* list = std::get_if<ModuleList>(&reply);
    if (!list) throw ChannelError(QStringLiteral("bad-reply"), QStringLiteral("not a list"));
    // The list's length tells the outcome: [true] returns true, [] returns null, and ["error",
    // "text", null] throws a ChannelError with code "error" and that text.
    if (list->size() > 1) {
        const QString* code = std::get_if<QString>(&(*list)[0]);
        const QString* text = std::get_if<QString>(&(*list)[1]);
        throw ChannelError(code ? *code : QString(),
                           text ? std::optional<QString>(*text) : std::nullopt,
                           list->size() > 2 ? (*list)[2] : ModuleValue());
    }
    co_return list->empty() ? ModuleValue() : list->front();
}

void registerCallbacks(MessageChannelHub& hub, const ModuleCodec& codec, const QString& family,
                       const QString& api, std::vector<Callback> methods) {
    for (Callback& c : methods) {
        const QString name = channelName(family, api, c.method);
        const int arity = c.arity;
        // The codec is held by reference and must outlive the handler; function, name and arity
        // are stored in it because the loop variables are gone when it runs.
        hub.setHandler(name, [&codec, fn = std::move(c.fn), name, arity](
                                 const QByteArray& message, MessageChannelHub::Reply reply) {
            const auto error = [&](const QString& text) {
                reply(codec.encode(ModuleList{QStringLiteral("error"), text, ModuleValue()}));
            };
            ModuleValue args;
            try {
                args = codec.decode(message);
            } catch (const std::exception& e) {
                error(QString::fromUtf8(e.what()));
                return;
            }
            const ModuleList* list = std::get_if<ModuleList>(&args);
            if (!list) {
                error(QStringLiteral("Argument list expected on ") + name);
                return;
            }
            // With arity 2 and a list of one item, index 1 fails and "Argument 1 of ..." is
            // reported, counting from zero. Extra arguments are accepted.
            for (int i = 0; i < arity; ++i) {
                if (i >= int(list->size()) || (*list)[i].isNull()) {
                    error(QStringLiteral("Argument %1 of %2 unexpectedly null.").arg(i).arg(name));
                    return;
                }
            }
            try {
                // Success is answered when the function returns, even if it started a coroutine
                // that is still running.
                fn(*list);
                reply(codec.encode(ModuleList{}));
            } catch (const ChannelError& e) {
                // Keeps the error's own code and details, where other exceptions are all reported
                // with the code "error".
                reply(codec.encode(ModuleList{
                    e.code, e.message ? ModuleValue(*e.message) : ModuleValue(), e.details}));
            } catch (const std::exception& e) {
                error(QString::fromUtf8(e.what()));
            }
        });
    }
}

QString peripheralIdentifier(const ModuleValue& peripheral) {
    const ModuleRecord* r = std::get_if<ModuleRecord>(&peripheral);
    if (!r || r->fields.empty()) return {};
    // A record with code 134 holds the peripheral in its second field, so the search goes on
    // there; otherwise the first field is the identifier. Whatever does not fit gives an empty
    // string.
    if (r->code == 134 && r->fields.size() > 1) return peripheralIdentifier(r->fields[1]);
    const QString* id = std::get_if<QString>(&r->fields[0]);
    return id ? *id : QString();
}

}  // namespace rj::connector::modules
