/*
 * Checks small helpers around time, logging, network state, controllers and device information.
 * Timers and measured tasks run on a FakeClock that the tests move by hand, and ftest::run drives
 * coroutines to their result. The fake clock, the log sink and the connectivity service are
 * installed process-wide, so each has to be taken out again when its test ends. Slow or failing
 * device reads are imitated by stub coroutines that the test completes or makes throw.
 */
#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <stdexcept>

#include "foundation/app_logger.h"
#include "foundation/async/clock.h"
#include "foundation/async/custom_timer.h"
#include "foundation/async/measure_time.h"
#include "foundation/controller_registry.h"
#include "foundation/getx_session_manager.h"
#include "foundation/platform/connectivity.h"
#include "foundation/platform/device_package_info.h"
#include "foundation/run_task.h"
#include "support/core_app.h"

using namespace qm;

namespace {

struct HelperTime : ::testing::Test {
    FakeClock clock;
    // Declared after clock because it refers to it: members are destroyed in reverse order, so the
    // override ends before the clock it points to.
    Clock::Override use{clock};
};

TEST_F(HelperTime, CustomTimerTicksOnceASecondAndRestarts) {
    CustomTimer t;
    int ticks = 0;
    t.onlyStart();
    t.onlyStart();  // already running: still one timer
    EXPECT_EQ(clock.activeTimerCount(), 1);
    clock.advanceMs(1000);        // no onTick yet: nothing to call
    t.onTick = [&] { ++ticks; };  // read at each tick
    // The timer has now run 3500 ms: the tick at 1000 found no onTick, those at 2000 and 3000
    // count, so ticks is 2.
    clock.advanceMs(2500);
    EXPECT_EQ(ticks, 2);
    t.stop();
    EXPECT_FALSE(t.isActive());
    clock.advanceMs(5000);
    EXPECT_EQ(ticks, 2);
    t.onlyStart();  // a new timer
    EXPECT_TRUE(t.isActive());
    clock.advanceMs(1000);
    EXPECT_EQ(ticks, 3);
    t.dispose();
    EXPECT_FALSE(t.isActive());
    EXPECT_EQ(clock.activeTimerCount(), 0);

    CustomTimer never;
    never.dispose();  // never started: nothing happens
    EXPECT_FALSE(never.isActive());
}

TEST_F(HelperTime, CustomTimerStartKeepsTheFirstCallback) {
    CustomTimer t;
    int first = 0, second = 0;
    t.start([&] { ++first; });
    t.start([&] { ++second; });
    clock.advanceMs(3000);
    EXPECT_EQ(first, 3);
    EXPECT_EQ(second, 0);
}

// Collects the text of log lines while it lives and drops their level. The sink holds this, so the
// destructor must replace it before lines is destroyed; otherwise the next log line would write
// into a dead list.
struct Lines {
    QStringList lines;
    Lines() {
        AppLogger::setEnabled(true);
        AppLogger::setSink([this](AppLogger::Level, const QString& t) { lines << t; });
    }
    ~Lines() { AppLogger::setSink({}); }
};

// Stands for a task that takes exactly the given time, by moving the fake clock itself. The cast
// holds only while a FakeClock is installed, so call it from HelperTime tests.
QCoro::Task<int> work(std::int64_t micros, bool fail) {
    co_await delayMs(0);
    Clock::current().monotonicMicros();
    static_cast<FakeClock&>(Clock::current()).advanceMicros(micros);
    if (fail) throw std::runtime_error("no");
    co_return 8;
}

TEST_F(HelperTime, MeasureTimeWritesMillisecondsAndMicroseconds) {
    Lines log;
    // Milliseconds are cut, not rounded: 1234567 microseconds give 1234. The task's own result, 8,
    // passes through the wrapper.
    EXPECT_EQ(ftest::run(znMeasureTime(work(1'234'567, false), QStringLiteral("dither"))), 8);
    EXPECT_EQ(log.lines, QStringList{"任务 dither 耗时: 1234 ms Or 1234567 microseconds"});
    log.lines.clear();
    EXPECT_THROW(ftest::run(znMeasureTime(work(5, true), QStringLiteral("x"))), std::runtime_error);
    EXPECT_TRUE(log.lines.isEmpty());  // a failure writes no line
}

TEST(ConnectivityTest, OnlyMobileWifiOrEthernetCount) {
    using K = ConnectivityKind;
    EXPECT_FALSE(includesNetwork({K::vpn}));
    EXPECT_TRUE(includesNetwork({K::wifi, K::vpn}));
    EXPECT_TRUE(includesNetwork({K::mobile}));
    EXPECT_TRUE(includesNetwork({K::ethernet}));
    EXPECT_FALSE(includesNetwork({K::none}));
    EXPECT_FALSE(includesNetwork({K::bluetooth, K::other}));
}

struct FixedConnectivity : ConnectivityService {
    QList<ConnectivityKind> kinds;
    explicit FixedConnectivity(QList<ConnectivityKind> k) : kinds(std::move(k)) {}
    QCoro::Task<QList<ConnectivityKind>> checkConnectivity() override { co_return kinds; }
};

TEST(ConnectivityTest, AsksTheInstalledService) {
    ConnectivityService::setInstance(
        std::make_unique<FixedConnectivity>(QList<ConnectivityKind>{ConnectivityKind::vpn}));
    EXPECT_FALSE(ftest::run(isConnectedToNetwork()));
    ConnectivityService::setInstance(std::make_unique<FixedConnectivity>(
        QList<ConnectivityKind>{ConnectivityKind::wifi, ConnectivityKind::vpn}));
    EXPECT_TRUE(ftest::run(isConnectedToNetwork()));
    ConnectivityService::setInstance(nullptr);
}

// A void function, as ASSERT_TRUE needs; a failure ends only this function, not the calling test.
// The file is flushed and closed when f goes out of scope.
void writeFile(const QString& path, const QByteArray& text) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

TEST(ConnectivityTest, ReadsKernelInterfaceFolders) {
    QTemporaryDir root;
    struct If {
        const char* name;
        const char* state;
        const char* type;
        const char* carrier;
        bool wireless;
    };
    auto build = [&](const QList<If>& ifs) {
        // Clearing the root first keeps interfaces of the previous call out of this one.
        QDir(root.path()).removeRecursively();
        QDir().mkpath(root.path());
        for (const auto& i : ifs) {
            const QString base = root.path() + QLatin1Char('/') + QLatin1String(i.name);
            QDir().mkpath(base);
            writeFile(base + "/operstate", QByteArray(i.state) + "\n");
            writeFile(base + "/type", QByteArray(i.type) + "\n");
            writeFile(base + "/carrier", QByteArray(i.carrier) + "\n");
            if (i.wireless) QDir().mkpath(base + "/wireless");
        }
        return SysfsConnectivityService(root.path()).read();
    };
    using K = ConnectivityKind;
    EXPECT_EQ(build({{"lo", "unknown", "772", "1", false}}), QList<K>{K::none});
    EXPECT_EQ(build({{"eth0", "up", "1", "1", false}}), QList<K>{K::ethernet});
    EXPECT_EQ(build({{"eth0", "down", "1", "0", false}, {"wlan0", "up", "1", "1", true}}),
              QList<K>{K::wifi});
    // An unknown state does not rule an interface out: wg0 with carrier 1 counts as vpn, while
    // tun0 with the same state and type but carrier 0 gives none.
    EXPECT_EQ(build({{"wg0", "unknown", "65534", "1", false}}), QList<K>{K::vpn});
    // Its files hold the same as those of eth0 above, so only the folder name can make it mobile.
    EXPECT_EQ(build({{"wwan0", "up", "1", "1", false}}), QList<K>{K::mobile});
    EXPECT_EQ(build({{"tun0", "unknown", "65534", "0", false}}), QList<K>{K::none});
}

struct Config {
    int size = 0;
};
// closed points to a flag outside the object, which must still be alive when onClose runs. inits
// tells a single onInit from a repeated one.
struct CropState : Controller {
    int size;
    QString key;
    int inits = 0;
    bool* closed;
    CropState(int s, QString k, bool* c) : size(s), key(std::move(k)), closed(c) {}
    void onInit() override { ++inits; }
    QCoro::Task<void> onClose() override {
        *closed = true;
        co_return;
    }
};

TEST(GetxSessionManagerTest, CreateOnceDisposeAndCreateAgain) {
    ControllerRegistry registry;
    bool closed = false;
    // The factory gets the configuration and the manager's key. Handing in a local registry keeps
    // the count at the end to this test's controllers.
    GetxSessionManager<CropState, Config> manager(
        QStringLiteral("__image_crop__"),
        [&](const Config& c, const QString& key) {
            return std::make_shared<CropState>(c.size, key, &closed);
        },
        registry);
    auto first = manager.create({1});
    auto again = manager.create({2});  // the configuration is not used a second time
    EXPECT_EQ(first, again);
    EXPECT_EQ(first->size, 1);
    EXPECT_EQ(first->key, "__image_crop__");
    EXPECT_EQ(first->inits, 1);
    EXPECT_EQ(registry.find<CropState>(QStringLiteral("__image_crop__")), first);
    EXPECT_EQ(manager.get(), first);

    ftest::run(manager.dispose());
    EXPECT_TRUE(closed);
    EXPECT_FALSE(registry.isRegistered<CropState>(QStringLiteral("__image_crop__")));
    auto second = manager.create({3});
    // first is still held here, so its address cannot be reused and a different pointer does mean
    // a new object.
    EXPECT_NE(second, first);
    EXPECT_EQ(second->size, 3);
    EXPECT_EQ(registry.count(), 1);
    EXPECT_EQ(registry.find<CropState>(QStringLiteral("__image_crop__")), second);
}

// answer is a by-value parameter, so it lives in the coroutine frame across the wait; out is a
// reference and must outlive the task.
QCoro::Task<void> storeInto(QCoro::Task<QString> answer, std::optional<QString>& out) {
    out = co_await answer;
}

TEST(DevicePackageInfoTest, AppVersionWaitsForBothReads) {
    Pending<QString> package;
    Pending<std::optional<DeviceInfoModel>> device;
    auto info = std::make_shared<DevicePackageInfo>([package]() { return package.wait(); },
                                                    [device]() { return device.wait(); });
    ControllerRegistry registry;
    registry.put(info);
    std::optional<QString> version;
    // A QCoro task starts at once, so this runs up to its first wait; the version must then be
    // there as soon as the second complete returns, without an event loop being run here.
    auto asking = storeInto(info->appVersion(), version);
    package.complete(QStringLiteral("1.4.0"));
    EXPECT_FALSE(version.has_value());  // the device read is still under way
    device.complete(DeviceInfoModel{QStringLiteral("Windows 10 Pro"), QStringLiteral("22H2")});
    EXPECT_EQ(version, "1.4.0");
    // Every later caller gets it too (the About dialog asks after start-up did).
    EXPECT_EQ(ftest::run(info->appVersion()), "1.4.0");
    EXPECT_EQ(ftest::run(info->appVersion()), "1.4.0");
    EXPECT_EQ(ftest::run(info->systemVersion()), "22H2");
    EXPECT_EQ(ftest::run(info->deviceModel()), "Windows 10 Pro");
}

TEST(DevicePackageInfoTest, FailedReadsStillAnswer) {
    auto info = std::make_shared<DevicePackageInfo>(
        []() -> QCoro::Task<QString> {
            // The unreachable co_return makes the lambda a coroutine: the exception is kept in the
            // task and thrown where it is awaited, not where the lambda is called.
            throw std::runtime_error("no package");
            co_return {};
        },
        []() -> QCoro::Task<std::optional<DeviceInfoModel>> {
            throw std::runtime_error("no device");
            co_return std::nullopt;
        });
    info->onInit();
    EXPECT_EQ(ftest::run(info->appVersion()), "unknown");
    EXPECT_EQ(ftest::run(info->systemVersion()), "");
}

TEST(DevicePackageInfoTest, SharedInstanceAndPlatformValues) {
    auto a = DevicePackageInfo::devicePackageInfo();
    EXPECT_EQ(DevicePackageInfo::devicePackageInfo(), a);
    EXPECT_FALSE(ftest::run(a->appVersion()).isEmpty());
    const auto device = ftest::run(DeviceInfoUtil::getDeviceInfo());
    ASSERT_TRUE(device.has_value());
    EXPECT_EQ(device->deviceModel, QSysInfo::prettyProductName());
    const DeviceInfoModel m{QStringLiteral("Windows 11 Pro"), QStringLiteral("23H2")};
    EXPECT_EQ(m.toString(), "DeviceInfoModel{deviceModel: Windows 11 Pro, systemVersion: 23H2, }");
    // An XOR of the two hashes, so swapping the fields gives the same hash; equality has to tell
    // such models apart.
    EXPECT_EQ(qHash(m), qHash(m.deviceModel) ^ qHash(m.systemVersion));
}

}  // namespace
