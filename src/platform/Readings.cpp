#include "Readings.h"

#include "core/Kana.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <string>

#if defined(PERMINA_HAVE_MECAB)
#include <dlfcn.h>
#include <mecab.h>
#endif

namespace permina::platform {

namespace {

const char* const kIpadicFolder = "/var/lib/mecab/dic/ipadic-utf8";
const char* const kUnidicFolder = "/var/lib/mecab/dic/unidic";

// The field of a node's features that holds the reading: IPADIC's 読み, UniDic's kana.
int readingField(const QString& folder) {
    return folder == QLatin1String(kUnidicFolder) ? 20 : 7;
}

// Field `wanted` of a line of comma-separated values, some in double quotes.
std::string csvField(std::string_view line, int wanted) {
    int field = 0;
    bool quoted = false;
    std::string value;
    for (const char c : line) {
        if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            if (field == wanted) {
                return value;
            }
            ++field;
            value.clear();
        } else {
            value += c;
        }
    }
    return field == wanted ? value : std::string();
}

#if defined(PERMINA_HAVE_MECAB)

// The few calls of libmecab, found in the library at run time.
struct MecabCalls {
    decltype(&mecab_new2) create = nullptr;
    decltype(&mecab_destroy) destroy = nullptr;
    decltype(&mecab_strerror) error = nullptr;
    decltype(&mecab_sparse_tonode2) parse = nullptr;
};

class MecabReadings final : public ReadingSource {
public:
    MecabReadings(const MecabCalls& calls, mecab_t* tagger, int field)
        : calls_(calls), tagger_(tagger), field_(field) {}
    ~MecabReadings() override { calls_.destroy(tagger_); }
    MecabReadings(const MecabReadings&) = delete;
    MecabReadings& operator=(const MecabReadings&) = delete;

    std::vector<core::ReadWord> words(std::string_view utf8) override {
        std::vector<core::ReadWord> result;
        const mecab_node_t* node = calls_.parse(tagger_, utf8.data(), utf8.size());
        for (; node != nullptr; node = node->next) {
            if (node->stat == MECAB_BOS_NODE || node->stat == MECAB_EOS_NODE) {
                continue;
            }
            const auto begin = static_cast<std::size_t>(node->surface - utf8.data());
            std::string reading = node->stat == MECAB_UNK_NODE || node->feature == nullptr
                                      ? std::string()
                                      : csvField(node->feature, field_);
            if (reading == "*") {
                reading.clear();
            }
            result.push_back({begin, begin + node->length, std::move(reading)});
        }
        return result;
    }

private:
    MecabCalls calls_;
    mecab_t* tagger_;
    int field_;
};

// Kept loaded until the program ends, as the engine's module is.
bool loadMecab(MecabCalls& calls, QString& why) {
    void* library = ::dlopen("libmecab.so.2", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        why = QStringLiteral("MeCab is not installed (libmecab2): %1")
                  .arg(QString::fromLocal8Bit(::dlerror()));
        return false;
    }
    calls.create = reinterpret_cast<decltype(calls.create)>(::dlsym(library, "mecab_new2"));
    calls.destroy = reinterpret_cast<decltype(calls.destroy)>(::dlsym(library, "mecab_destroy"));
    calls.error = reinterpret_cast<decltype(calls.error)>(::dlsym(library, "mecab_strerror"));
    calls.parse = reinterpret_cast<decltype(calls.parse)>(::dlsym(library, "mecab_sparse_tonode2"));
    if (calls.create == nullptr || calls.destroy == nullptr || calls.error == nullptr ||
        calls.parse == nullptr) {
        why = QStringLiteral("libmecab.so.2 lacks the calls Permina uses");
        return false;
    }
    return true;
}

#endif

QString dictionaryFolder(Dictionary dictionary) {
    const auto installed = [](const char* folder) {
        return QFile::exists(QString::fromLatin1(folder) + QStringLiteral("/sys.dic"));
    };
    switch (dictionary) {
    case Dictionary::ipadic:
        return installed(kIpadicFolder) ? QString::fromLatin1(kIpadicFolder) : QString();
    case Dictionary::unidic:
        return installed(kUnidicFolder) ? QString::fromLatin1(kUnidicFolder) : QString();
    case Dictionary::preferred:
        break;
    }
    if (installed(kUnidicFolder)) {
        return QString::fromLatin1(kUnidicFolder);
    }
    return installed(kIpadicFolder) ? QString::fromLatin1(kIpadicFolder) : QString();
}

} // namespace

OpenedReadings openMecabReadings(Dictionary dictionary) {
    OpenedReadings opened;
    opened.dictionary = dictionaryFolder(dictionary);
    if (opened.dictionary.isEmpty()) {
        opened.why = dictionary == Dictionary::unidic
                         ? QStringLiteral("UniDic for MeCab is not installed (unidic-mecab)")
                         : QStringLiteral("No MeCab dictionary is installed (mecab-ipadic-utf8)");
        return opened;
    }
#if defined(PERMINA_HAVE_MECAB)
    static MecabCalls calls;
    static QString loadFailure;
    static const bool loaded = loadMecab(calls, loadFailure);
    if (!loaded) {
        opened.why = loadFailure;
        return opened;
    }
    // An empty resource file: the user's own mecabrc chooses no other dictionary or output.
    const QByteArray arguments =
        QByteArrayLiteral("-r /dev/null -d ") + QFile::encodeName(opened.dictionary);
    mecab_t* tagger = calls.create(arguments.constData());
    if (tagger == nullptr) {
        opened.why = QStringLiteral("MeCab could not open %1: %2")
                         .arg(opened.dictionary, QString::fromUtf8(calls.error(nullptr)));
        return opened;
    }
    opened.source = std::make_unique<MecabReadings>(calls, tagger, readingField(opened.dictionary));
#else
    opened.why = QStringLiteral("Permina was built without MeCab (libmecab-dev)");
#endif
    return opened;
}

std::vector<core::SuggestedReading> suggestReadings(ReadingSource& source, std::string_view text,
                                                    core::Encoding encoding) {
    if (encoding == core::Encoding::Utf8) {
        std::vector<core::SuggestedReading> readings =
            core::splitReadings(text, source.words(text));
        return readings;
    }
    // Shift-JIS: the text in UTF-8 for the dictionary, with where each character came from.
    QStringDecoder decode("windows-31j");
    std::string utf8;
    std::vector<std::size_t> rowOffset; // for each byte of utf8, and one past its end
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = core::characterLength(text, at, encoding);
        const QString character = decode(QByteArrayView(text.data() + at, qsizetype(length)));
        const QByteArray bytes = character.toUtf8();
        utf8.append(bytes.constData(), static_cast<std::size_t>(bytes.size()));
        rowOffset.insert(rowOffset.end(), static_cast<std::size_t>(bytes.size()), at);
        at += length;
    }
    rowOffset.push_back(text.size());
    std::vector<core::SuggestedReading> readings;
    QStringEncoder encode("windows-31j");
    for (core::SuggestedReading& reading : core::splitReadings(utf8, source.words(utf8))) {
        const QByteArray bytes = encode(QString::fromUtf8(reading.reading));
        if (encode.hasError() || bytes.isEmpty()) {
            encode.resetState();
            continue;
        }
        readings.push_back(
            {rowOffset[reading.begin], rowOffset[reading.end],
             std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()))});
    }
    return readings;
}

} // namespace permina::platform
