/*
 * Tests where a session token may live: in the keyring behind SecretStore, or in memory for one
 * run, but not in a plain file or a log line. The tests save and clear the token through
 * UserStorageService, then compare the keyring's map, the token in memory and the files under the
 * temporary home. SecretStore and StorageService are shared instances, so a new program run is
 * imitated by SecretStore's reset, then StorageService's close and init, which loads the token
 * back into memory. The fake keyrings refer to variables owned by the test, so the test can look
 * inside the keyring or change its answers while SecretStore owns the backend.
 */
#include "core/settings/secret_store.h"

#include <QDirIterator>
#include <QFile>

#include "core/settings/storage_constants.h"
#include "core/settings/user_storage_service.h"
#include "support/core_test_support.h"
#include "support/outside_tool.h"

using namespace qm;
using namespace qm::core;

namespace {

// A keyring that keeps its values in a map shared with the test, or does not answer.
class FakeKeyring : public SecretBackend {
public:
    // The map is held by reference and must stay alive for as long as this backend is used. The
    // status is fixed here: with anything but ok, each operation returns that status and leaves
    // the map alone.
    FakeKeyring(QHash<QString, QString>& store,
                SecretResult::Status failWith = SecretResult::Status::ok)
        : store_(store), failWith_(failWith) {}
    QCoro::Task<SecretResult> read(QString key) override {
        // Counted before the failure check, so a call that is refused counts too. The test of the
        // switch to memory relies on this.
        ++calls;
        if (failWith_ != SecretResult::Status::ok)
            co_return SecretResult{failWith_, {}, QString::fromUtf8("down")};
        // A missing key is notFound, which is an answer and not a failure. Since contains is asked
        // first, a stored empty value would still come back as ok.
        if (!store_.contains(key)) co_return SecretResult{SecretResult::Status::notFound, {}, {}};
        co_return SecretResult{SecretResult::Status::ok, store_.value(key), {}};
    }
    QCoro::Task<SecretResult> write(QString key, QString value) override {
        ++calls;
        if (failWith_ != SecretResult::Status::ok)
            co_return SecretResult{failWith_, {}, QString::fromUtf8("down")};
        store_.insert(key, value);
        co_return SecretResult{SecretResult::Status::ok, {}, {}};
    }
    QCoro::Task<SecretResult> remove(QString key) override {
        ++calls;
        if (failWith_ != SecretResult::Status::ok)
            co_return SecretResult{failWith_, {}, QString::fromUtf8("down")};
        // Removing a key that is not in the map also ends in ok.
        store_.remove(key);
        co_return SecretResult{SecretResult::Status::ok, {}, {}};
    }
    int calls = 0;

private:
    QHash<QString, QString>& store_;
    SecretResult::Status failWith_;
};

class SecretStoreTest : public test::TempHome {
protected:
    // Every file under the temporary home that holds the text.
    QStringList filesHolding(const QString& text) const {
        // QDir::Hidden is needed because QDir::Files alone leaves out hidden files. The search
        // compares raw bytes with the UTF-8 form of the text, and a file that cannot be opened is
        // passed over without a message.
        QStringList hits;
        QDirIterator it(homePath(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            if (f.open(QIODevice::ReadOnly) && f.readAll().contains(text.toUtf8()))
                hits << f.fileName();
        }
        return hits;
    }
};

const QString kToken = QStringLiteral("eyJhbGciOiJIUzI1NiJ9.tok-8c1f0d");

TEST_F(SecretStoreTest, TheTokenNeverReachesTheSettingsFileAndLivesInMemoryWithoutAKeyring) {
    test::LogCapture log;
    // Saving a user first gives the settings file some content, so the checks on it below have
    // something to read.
    UserStorageService::saveCurrentUser(
        UserModel{.userId = 7, .uuid = QStringLiteral("u7"), .userName = QStringLiteral("n")});
    EXPECT_TRUE(test::run(UserStorageService::saveCurrentUserToken(kToken)));
    EXPECT_EQ(UserStorageService::getCurrentUserToken(), kToken);
    QFile settings(StorageService::instance().filePath());
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    const QByteArray text = settings.readAll();
    // Finding the user's id shows that this is the file really in use. Without it, the two checks
    // for absence would also pass on an empty or unrelated file.
    EXPECT_TRUE(text.contains("u7"));
    EXPECT_FALSE(text.contains(kToken.toUtf8()));
    // The key is looked for as well as the value, so an entry holding the token in some changed
    // form would still be noticed.
    EXPECT_FALSE(text.contains("LastUserToken"));
    EXPECT_TRUE(filesHolding(kToken).isEmpty()) << filesHolding(kToken).join(u',').toStdString();
    // The same with grep over the whole temporary home: exit code 1 means no match.
    EXPECT_EQ(
        test::executeTool(QStringLiteral("grep"), {QStringLiteral("-rqF"), kToken, homePath()}), 1);
    // The token is masked in every log line from now on.
    AppLogger::info(QStringLiteral("header Bearer ") + kToken);
    // The capture began before the token was saved, so this count covers the lines logged while
    // saving as well as the one just written.
    EXPECT_EQ(log.count(kToken), 0);

    EXPECT_TRUE(test::run(UserStorageService::clearCurrentUserToken()));
    EXPECT_FALSE(UserStorageService::getCurrentUserToken());
}

TEST_F(SecretStoreTest, AKeyringHoldsTheTokenAcrossRunsAndStartUpReadsItIntoMemory) {
    QHash<QString, QString> keyring;
    SecretStore::instance().setBackend(std::make_unique<FakeKeyring>(keyring));
    EXPECT_TRUE(test::run(UserStorageService::saveCurrentUserToken(kToken)));
    EXPECT_EQ(keyring.value(StorageConstants::lastUserToken), kToken);

    // Next run: nothing in memory until start-up has read the store.
    SecretStore::instance().reset();
    StorageService::instance().close();
    // The keyring holds the token at this point, yet the getter gives none. It is a plain call
    // that answers from memory, so init has to come before the first use.
    EXPECT_FALSE(UserStorageService::getCurrentUserToken());
    test::run(StorageService::instance().init());
    EXPECT_EQ(UserStorageService::getCurrentUserToken(), kToken);

    // Clearing the whole settings store takes the token along.
    EXPECT_TRUE(test::run(StorageService::instance().clear()));
    EXPECT_FALSE(keyring.contains(StorageConstants::lastUserToken));
    EXPECT_FALSE(UserStorageService::getCurrentUserToken());
}

TEST_F(SecretStoreTest, AKeyringThatDoesNotAnswerSwitchesToMemoryOnceAndSaysSo) {
    QHash<QString, QString> keyring;
    auto backend = std::make_unique<FakeKeyring>(keyring, SecretResult::Status::unavailable);
    // Ownership moves to the store on the next line. This pointer only serves to read the call
    // counter and is valid while the backend stays installed.
    FakeKeyring* fake = backend.get();
    SecretStore::instance().setBackend(std::move(backend));
    test::LogCapture log;
    // Two keys are asked for but only one call is counted: the first unavailable answer ends the
    // asking, and the second key is not tried.
    test::run(SecretStore::instance().preload(
        {StorageConstants::lastUserToken, QStringLiteral("pdf:/a.pdf")}));
    EXPECT_TRUE(SecretStore::instance().isMemoryOnly());
    EXPECT_EQ(fake->calls, 1);
    // Once the store works from memory, keeping a value there counts as success, so both writes
    // return true although the keyring never received them.
    EXPECT_TRUE(test::run(
        SecretStore::instance().write(QStringLiteral("pdf:/a.pdf"), QStringLiteral("pw"))));
    EXPECT_TRUE(test::run(UserStorageService::saveCurrentUserToken(kToken)));
    EXPECT_EQ(fake->calls, 1);  // not asked again this run
    EXPECT_EQ(test::run(SecretStore::instance().read(QStringLiteral("pdf:/a.pdf"))),
              QStringLiteral("pw"));
    EXPECT_EQ(UserStorageService::getCurrentUserToken(), kToken);
    // One line in all, although a preload and two writes went through the store without a keyring.
    EXPECT_EQ(log.count(QStringLiteral("No keyring available")), 1);
    EXPECT_TRUE(keyring.isEmpty());
}

// Here the keyring answers but refuses the write. The save returns false because the token will
// not outlast this run, yet the token stays usable until then. The log names the key and not the
// value.
TEST_F(SecretStoreTest, AFailingKeyringWriteKeepsTheTokenForThisRun) {
    QHash<QString, QString> keyring;
    SecretStore::instance().setBackend(
        std::make_unique<FakeKeyring>(keyring, SecretResult::Status::failed));
    test::LogCapture log;
    EXPECT_FALSE(test::run(UserStorageService::saveCurrentUserToken(kToken)));
    EXPECT_EQ(UserStorageService::getCurrentUserToken(), kToken);
    EXPECT_EQ(log.count(QStringLiteral("Keyring write failed: LastUserToken")), 1);
    EXPECT_EQ(log.count(kToken), 0);
}

// The real keyring client on a machine without a keyring service (as in CI): it must not
// fall back to a plain file.
TEST_F(SecretStoreTest, TheSystemKeyringOnAHeadlessMachineLeavesNoPlainCopy) {
    // qgetenv gives an empty array both for an unset and for an empty variable, so the end of the
    // test unsets it in either case.
    const QByteArray oldBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    // Set before the backend is created and used, so that the client does not find the session bus
    // of the machine running the test.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quillmark-test-bus");
    SecretStore::instance().setBackend(
        std::make_unique<KeychainSecretBackend>(QStringLiteral("quillmark_desk_test")));
    test::run(SecretStore::instance().preload({StorageConstants::lastUserToken}));
    // The result is not checked, because it depends on whether a keyring answers on this system.
    // The token must be in memory either way.
    test::run(UserStorageService::saveCurrentUserToken(kToken));
    EXPECT_EQ(UserStorageService::getCurrentUserToken(), kToken);
    // A keyring that is not reached through this bus may still answer. The search for plain copies
    // therefore applies only when the store has fallen back to memory.
    if (SecretStore::instance().isMemoryOnly()) {
        EXPECT_TRUE(filesHolding(kToken).isEmpty());
    }
    // If a real keyring did take the test token, this takes it out again.
    test::run(UserStorageService::clearCurrentUserToken());
    if (oldBus.isEmpty()) {
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    } else {
        qputenv("DBUS_SESSION_BUS_ADDRESS", oldBus);
    }
}

// A keyring whose answer the test changes between runs.
class SwitchableKeyring : public SecretBackend {
public:
    // The mode is a reference too, unlike in FakeKeyring: assigning to the test's variable changes
    // the answers of the backend already installed. Both variables must outlive it.
    SwitchableKeyring(QHash<QString, QString>& store, SecretResult::Status& mode)
        : store_(store), mode_(mode) {}
    QCoro::Task<SecretResult> read(QString key) override {
        if (mode_ != SecretResult::Status::ok)
            co_return SecretResult{mode_, {}, QStringLiteral("down")};
        if (!store_.contains(key)) co_return SecretResult{SecretResult::Status::notFound, {}, {}};
        co_return SecretResult{SecretResult::Status::ok, store_.value(key), {}};
    }
    QCoro::Task<SecretResult> write(QString key, QString value) override {
        if (mode_ != SecretResult::Status::ok)
            co_return SecretResult{mode_, {}, QStringLiteral("down")};
        store_.insert(key, value);
        co_return SecretResult{SecretResult::Status::ok, {}, {}};
    }
    QCoro::Task<SecretResult> remove(QString key) override {
        if (mode_ != SecretResult::Status::ok)
            co_return SecretResult{mode_, {}, QStringLiteral("down")};
        store_.remove(key);
        co_return SecretResult{SecretResult::Status::ok, {}, {}};
    }

private:
    QHash<QString, QString>& store_;
    SecretResult::Status& mode_;
};

// A sign-out in a run whose keyring did not answer: the old token must not come back, whether
// the keyring is back at the next start, still away, or merely refusing the delete.
TEST_F(SecretStoreTest, ARemovalTheKeyringMissedIsFinishedAtTheNextStartBeforeAnyRead) {
    struct Case {
        const char* name;
        SecretResult::Status duringSignOut;
        // Played in order. The last entry has to be ok, since the checks after the loop expect the
        // removal to be done.
        std::vector<SecretResult::Status> laterStarts;  // the keyring at each later start
    };
    const Case cases[] = {
        {"unavailable, then back", SecretResult::Status::unavailable, {SecretResult::Status::ok}},
        {"unavailable twice, then back",
         SecretResult::Status::unavailable,
         {SecretResult::Status::unavailable, SecretResult::Status::ok}},
        {"delete refused, then done", SecretResult::Status::failed, {SecretResult::Status::ok}},
        {"delete refused twice, then done",
         SecretResult::Status::failed,
         {SecretResult::Status::failed, SecretResult::Status::ok}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QHash<QString, QString> keyring;
        SecretResult::Status mode = SecretResult::Status::ok;
        SecretStore::instance().setBackend(std::make_unique<SwitchableKeyring>(keyring, mode));
        // The order stands for the end of one run and the start of the next: memory is emptied,
        // the settings file is closed, and init opens it again, finishes pending removals and
        // loads the token.
        auto restart = [&] {
            SecretStore::instance().reset();
            StorageService::instance().close();
            test::run(StorageService::instance().init());
        };
        // Starts the case as a fresh run with its own backend, so nothing the store remembers from
        // the case before carries over.
        restart();
        ASSERT_TRUE(test::run(UserStorageService::saveCurrentUserToken(kToken)));

        // The run of the sign-out: the keyring stops answering as it happens.
        restart();
        // Memory was emptied by the restart, so this token can only have come from the keyring.
        // The sign-out below therefore has a stored token to miss.
        ASSERT_EQ(UserStorageService::getCurrentUserToken(), kToken);
        mode = c.duringSignOut;
        // False tells that the keyring still has its copy. The copy in memory is gone all the
        // same, so the user is signed out for this run.
        EXPECT_FALSE(test::run(UserStorageService::clearCurrentUserToken()));
        EXPECT_FALSE(UserStorageService::getCurrentUserToken());
        EXPECT_TRUE(keyring.contains(StorageConstants::lastUserToken));
        // With the old token still in the keyring, this mark is what keeps it from being loaded at
        // the next start.
        EXPECT_EQ(SecretStore::instance().pendingRemovals(),
                  QStringList{StorageConstants::lastUserToken});

        // With {unavailable, ok}, the first start cannot delete, so the token stays in the keyring
        // and the mark stays with it. The second start deletes the token and then drops the mark.
        // Both must read as signed out.
        for (const SecretResult::Status later : c.laterStarts) {
            mode = later;
            restart();
            // Never the old token, whatever the keyring did.
            EXPECT_FALSE(UserStorageService::getCurrentUserToken());
            // Asks the store directly as well, so the mark has to hold for a read by key and not
            // only for the token loaded at start-up.
            EXPECT_FALSE(test::run(SecretStore::instance().read(StorageConstants::lastUserToken)));
        }
        EXPECT_FALSE(keyring.contains(StorageConstants::lastUserToken));
        EXPECT_TRUE(SecretStore::instance().pendingRemovals().isEmpty());
        // The mark is kept in the settings so that it survives a restart. Once the work is done
        // its key goes away altogether, rather than staying with an empty list.
        EXPECT_FALSE(
            StorageService::instance().containsKey(StorageConstants::pendingSecretRemovals));

        // A sign-in after that keeps its token across starts again.
        ASSERT_TRUE(test::run(UserStorageService::saveCurrentUserToken(QStringLiteral("tok-b"))));
        // A mark left behind would make this start delete the new token.
        restart();
        EXPECT_EQ(UserStorageService::getCurrentUserToken(), QStringLiteral("tok-b"));
        ASSERT_TRUE(test::run(UserStorageService::clearCurrentUserToken()));
        // The map and the mode are local to the loop body, so the backend that refers to them must
        // be gone before they are.
        SecretStore::instance().setBackend(nullptr);  // the fake goes with this case
    }
}

// A new sign-in while the removal is still pending keeps the mark: the keyring still holds the
// old token, and the new one lives in memory for this run only.
TEST_F(SecretStoreTest, ASignInWhileARemovalIsPendingNeverRevivesTheOldToken) {
    QHash<QString, QString> keyring;
    SecretResult::Status mode = SecretResult::Status::ok;
    SecretStore::instance().setBackend(std::make_unique<SwitchableKeyring>(keyring, mode));
    test::run(StorageService::instance().init());
    ASSERT_TRUE(test::run(UserStorageService::saveCurrentUserToken(kToken)));
    mode = SecretResult::Status::unavailable;
    EXPECT_FALSE(test::run(UserStorageService::clearCurrentUserToken()));
    // True although the keyring is away: the failed removal has already switched the store to
    // memory, where this write succeeds without touching the keyring or the mark.
    EXPECT_TRUE(test::run(UserStorageService::saveCurrentUserToken(QStringLiteral("tok-b"))));
    EXPECT_EQ(UserStorageService::getCurrentUserToken(), QStringLiteral("tok-b"));
    EXPECT_EQ(SecretStore::instance().pendingRemovals(),
              QStringList{StorageConstants::lastUserToken});

    mode = SecretResult::Status::ok;
    SecretStore::instance().reset();
    StorageService::instance().close();
    test::run(StorageService::instance().init());
    // Neither token is there: the new one was only in memory and went with the reset, and the old
    // one is deleted by the pending mark before anything is read.
    EXPECT_FALSE(UserStorageService::getCurrentUserToken());
    EXPECT_TRUE(keyring.isEmpty());
    SecretStore::instance().setBackend(nullptr);
}

}  // namespace
