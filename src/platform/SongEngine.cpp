#include "SongEngine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringList>

#include <dlfcn.h>

namespace permina::platform {

namespace {

struct Loaded {
    audio::Engine* engine = nullptr;
    QString why;
};

Loaded load(const QStringList& places) {
    QString why;
    for (const QString& place : places) {
        const QString file = QDir::cleanPath(place + u'/' + songEngineFileName());
        if (!QFile::exists(file)) {
            continue;
        }
        // Kept loaded until the program ends: the engine's threads and objects live in it.
        void* module = ::dlopen(QFile::encodeName(file).constData(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) {
            why = QString::fromLocal8Bit(::dlerror());
            continue;
        }
        using Entry = audio::Engine* (*)(int);
        auto* entry = reinterpret_cast<Entry>(::dlsym(module, "permina_song_engine"));
        if (entry == nullptr) {
            why = QString::fromLocal8Bit(::dlerror());
            continue;
        }
        if (audio::Engine* engine = entry(audio::kEngineVersion)) {
            return {engine, {}};
        }
        why = QStringLiteral("%1 is of another version").arg(file);
    }
    if (why.isEmpty()) {
        why = QStringLiteral("%1 not found in %2").arg(songEngineFileName(), places.join(u", "));
    }
    return {nullptr, why};
}

} // namespace

QStringList songEngineFolders() {
    const QString folder = QCoreApplication::applicationDirPath();
    // Beside the program in the build tree; one folder up, in the prefix, once installed (and
    // for the tests, one folder below the program).
    const QString kept = QStringLiteral(PERMINA_ENGINE_DIR);
    return {folder + u'/' + kept, folder + QStringLiteral("/../") + kept};
}

audio::Engine* loadSongEngine(const QStringList& folders, QString* why) {
    const Loaded loaded = load(folders);
    if (why != nullptr) {
        *why = loaded.why;
    }
    return loaded.engine;
}

QString songEngineFileName() {
    return QStringLiteral("libpermina-engine.so");
}

audio::Engine* songEngine(QString* why) {
    // Loaded once, on the first bind; a failure is tried again at the next one (the module may
    // have been installed meanwhile).
    static Loaded loaded;
    if (loaded.engine == nullptr) {
        loaded = load(songEngineFolders());
    }
    if (why != nullptr) {
        *why = loaded.why;
    }
    return loaded.engine;
}

} // namespace permina::platform
