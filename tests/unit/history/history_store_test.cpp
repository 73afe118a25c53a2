/*
 * Tests where HistoryStore keeps its file, that a SongHistory survives a save and load, and that a
 * save which fails partway leaves the previous file as it was. Each test builds its lists with
 * Songs, and the file tests work in their own temporary folder. The full-disk case runs the save
 * in a forked child under a file-size limit, so only that process is affected.
 */
#include "desktop/history_store.h"

#include <csignal>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace kavro {
namespace {

// Builds `count` songs one second apart from a fixed UTC time. Two calls with the same arguments
// give equal histories, and the prefix tells two lists apart.
SongHistory Songs(int count, const QString& prefix) {
    SongHistory history;
    for (int n = 0; n < count; ++n) {
        history.Add({QDateTime(QDate(2026, 12, 13), QTime(8, 0), Qt::UTC).addSecs(n),
                     QStringLiteral("Station"), QStringLiteral("%1 - Song %2").arg(prefix).arg(n)});
    }
    return history;
}

TEST(HistoryStore, TheStateFolderFollowsXdgStateHomeWhenItIsAbsolute) {
    // Kept so the variable can be restored after the loop. The loop uses EXPECT rather than ASSERT
    // so that the restore still runs when a row fails.
    const QByteArray saved = qgetenv("XDG_STATE_HOME");
    const struct {
        const char* name;
        QByteArray value;
        QString folder;
    } cases[] = {
        {"absolute", "/srv/state/", QStringLiteral("/srv/state")},
        {"unset", QByteArray(), QDir::homePath() + QStringLiteral("/.local/state")},
        {"relative, which is to be ignored", "state",
         QDir::homePath() + QStringLiteral("/.local/state")},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // A null value means the row wants the variable removed, not set to an empty string.
        if (test.value.isNull()) {
            qunsetenv("XDG_STATE_HOME");
        } else {
            qputenv("XDG_STATE_HOME", test.value);
        }
        EXPECT_EQ(HistoryStore::StateFolder(), test.folder);
        EXPECT_EQ(HistoryStore().Path(), test.folder + QStringLiteral("/kavro-radio/history.json"));
    }
    qputenv("XDG_STATE_HOME", saved);
}

TEST(HistoryStore, SavesAndLoadsAndReadsAMissingFileAsEmpty) {
    QTemporaryDir folder;
    // None of the folders on this path exist yet, so Save must create them, and Load must read the
    // missing file as an empty history.
    const HistoryStore store(folder.filePath(QStringLiteral("deep/kavro-radio/history.json")));
    EXPECT_TRUE(store.Load().IsEmpty());
    const SongHistory history = Songs(3, QStringLiteral("A"));
    EXPECT_EQ(store.Save(history), QString());
    EXPECT_EQ(store.Load().Songs(), history.Songs());
    // Saved over: the new list, and nothing left beside the file.
    const SongHistory longer = Songs(7, QStringLiteral("B"));
    EXPECT_EQ(store.Save(longer), QString());
    EXPECT_EQ(store.Load().Songs(), longer.Songs());
    EXPECT_EQ(QDir(folder.filePath(QStringLiteral("deep/kavro-radio"))).entryList(QDir::Files),
              QStringList{QStringLiteral("history.json")});
    // The created folder must not be readable or searchable by group or others.
    EXPECT_EQ(QFile::permissions(folder.filePath(QStringLiteral("deep/kavro-radio"))) &
                  (QFile::ReadOther | QFile::ExeOther | QFile::ReadGroup | QFile::ExeGroup),
              0);
}

TEST(HistoryStore, AFullDiskLeavesTheOldFileWhole) {
    QTemporaryDir folder;
    const HistoryStore store(folder.filePath(QStringLiteral("history.json")));
    const SongHistory old = Songs(2, QStringLiteral("Old"));
    ASSERT_EQ(store.Save(old), QString());
    const qint64 old_size = QFile(store.Path()).size();

    // A child whose files may not grow past the old file's size stands for a disk
    // that fills up halfway through the new one.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // With the signal ignored, writing past the limit makes the write fail with an error
        // instead of killing the child.
        std::signal(SIGXFSZ, SIG_IGN);
        // The limit is the old file's size, so the longer new list cannot be written in full.
        const rlimit limit{static_cast<rlim_t>(old_size), static_cast<rlim_t>(old_size)};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // The child exits 0 only when Save returns an error text, because an empty text means
        // success. _exit skips googletest's exit handlers in the forked copy.
        const QString error = store.Save(Songs(100, QStringLiteral("New")));
        ::_exit(error.isEmpty() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the save reports its failure";

    // The parent still reads the old two songs, and no partial or temporary file is left beside
    // it.
    EXPECT_EQ(store.Load().Songs(), old.Songs());
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files),
              QStringList{QStringLiteral("history.json")});
}

}  // namespace
}  // namespace kavro
