/*
 * Looks up how Japanese words are read with MeCab and turns the result into readings suggested
 * over a row's characters. openMecabReadings picks an installed dictionary, and
 * openMecabDictionary loads the library once and wraps a tagger and a lattice in a WordReadings
 * source. suggestReadings runs such a source over a text and has core::splitReadings place the
 * readings. The dictionary works on UTF-8 byte offsets, which are mapped back to the text's own
 * encoding before they are returned. When opening fails, the result has no source and `why` holds
 * the reason.
 */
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

#if defined(PERMINA_HAVE_MECAB)

// The field of a node's features that holds the reading: IPADIC's 読み, UniDic's kana.
int readingField(const QString& folder) {
    // Fields count from 0. The path alone decides: only a folder spelled exactly as kUnidicFolder
    // is read at field 20, any other at field 7.
    return folder == QLatin1String(kUnidicFolder) ? 20 : 7;
}

// Field `wanted` of a line of comma-separated values, some in double quotes.
std::string csvField(std::string_view line, int wanted) {
    // Quotes are dropped and a comma between them is kept: in a,"b,c",d field 1 is b,c and field 2
    // is d.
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
    // The last field has no comma after it, so it is returned here; a line with too few fields
    // gives an empty string.
    return field == wanted ? value : std::string();
}

// The few calls of libmecab, found in the library at run time.
struct MecabCalls {
    // decltype takes each signature from mecab.h without calling the function, so the addresses
    // can come from dlsym alone.
    decltype(&mecab_new2) create = nullptr;
    decltype(&mecab_destroy) destroy = nullptr;
    decltype(&mecab_strerror) error = nullptr;
    decltype(&mecab_lattice_new) newLattice = nullptr;
    decltype(&mecab_lattice_destroy) destroyLattice = nullptr;
    decltype(&mecab_lattice_set_sentence2) setSentence = nullptr;
    decltype(&mecab_parse_lattice) parse = nullptr;
    decltype(&mecab_lattice_get_bos_node) firstNode = nullptr;
    decltype(&mecab_lattice_get_begin_nodes) nodesAt = nullptr;
};

// Owns the tagger and the lattice and uses them again for each text. A call of words() replaces
// the lattice's sentence, so calls on one object must not overlap.
class MecabReadings final : public WordReadings {
public:
    MecabReadings(const MecabCalls& calls, mecab_t* tagger, mecab_lattice_t* lattice, int field)
        : calls_(calls), tagger_(tagger), lattice_(lattice), field_(field) {}
    ~MecabReadings() override {
        calls_.destroyLattice(lattice_);
        calls_.destroy(tagger_);
    }
    // A copy would destroy the same tagger and lattice a second time.
    MecabReadings(const MecabReadings&) = delete;
    MecabReadings& operator=(const MecabReadings&) = delete;

    // Gives the words in text order as byte ranges [begin, end) of `utf8` with their readings. It
    // follows MeCab's best cut, except where numberWord puts one longer word in place of several.
    // A failed parse gives an empty list.
    std::vector<core::ReadWord> words(std::string_view utf8) override {
        std::vector<core::ReadWord> result;
        calls_.setSentence(lattice_, utf8.data(), utf8.size());
        if (calls_.parse(tagger_, lattice_) == 0) {
            return result;
        }
        // The lattice reads the text where it lies: its nodes point into it.
        const mecab_node_t* node = calls_.firstNode(lattice_);
        while (node != nullptr) {
            // The nodes that mark the beginning and end of the sentence stand for no word;
            // stepping past the end node ends the loop.
            if (node->stat == MECAB_BOS_NODE || node->stat == MECAB_EOS_NODE) {
                node = node->next;
                continue;
            }
            const auto at = static_cast<std::size_t>(node->surface - utf8.data());
            const mecab_node_t* word = numberWord(node, at);
            const auto begin = static_cast<std::size_t>(word->surface - utf8.data());
            result.push_back({begin, begin + word->length, readingOf(word)});
            // On after the last word of the best cut that the word takes in.
            const char* end = word->surface + word->length;
            // An ordinary word passes only its own node. For 二人 taken over 二|人, `end` lies at byte
            // 6, so both nodes of 3 bytes are passed and 人 is not reported again.
            while (node != nullptr && node->surface + node->length <= end) {
                node = node->next;
            }
        }
        return result;
    }

private:
    // The reading from the node's features, or empty when there is none: for a word the dictionary
    // does not know, and for "*", which stands for a missing value.
    std::string readingOf(const mecab_node_t* node) const {
        if (node->stat == MECAB_UNK_NODE || node->feature == nullptr) {
            return {};
        }
        std::string reading = csvField(node->feature, field_);
        return reading == "*" ? std::string() : reading;
    }

    // The best cut takes a number and its counter apart (二|人 read に|にん, 二|十|歳); where the
    // dictionary has the whole as a word of its own (二人 ふたり, 二十歳 はたち) that ends where
    // a word of the cut ends, the longest such word is taken.
    const mecab_node_t* numberWord(const mecab_node_t* node, std::size_t at) const {
        // Only a word made wholly of numerals is looked at further; every other word stays as the
        // best cut has it.
        if (!isNumeral(std::string_view(node->surface, node->length))) {
            return node;
        }
        const mecab_node_t* best = node;
        for (const mecab_node_t* other = calls_.nodesAt(lattice_, at); other != nullptr;
             other = other->bnext) {
            // A candidate must be a dictionary word longer than the cut's own and no shorter than
            // the best so far. It must also end where a word of the cut ends, since words() goes
            // on from whole nodes and would otherwise report overlapping words.
            if (other->stat != MECAB_NOR_NODE || other->length <= node->length ||
                other->length < best->length ||
                !endsWordOfCut(node, other->surface + other->length) || isName(other)) {
                continue;
            }
            // Of words as long, the one the dictionary finds likeliest alone.
            if (other->length > best->length || best == node || other->wcost < best->wcost) {
                best = other;
            }
        }
        return best;
    }

    // A proper noun (一人 as the name かずと) is never a number and its counter.
    static bool isName(const mecab_node_t* node) {
        return node->feature != nullptr &&
               std::string_view(node->feature).find("固有名詞") != std::string_view::npos;
    }

    // Walks the best cut from `node` on; both pointers lie in the same sentence, so equal pointers
    // mean the same byte. With 二|十|歳 the words end at bytes 3, 6 and 9, and a 二十歳 of 9 bytes fits.
    // With 二|十歳 they end at 3 and 9, and a 二十 of 6 bytes is refused.
    static bool endsWordOfCut(const mecab_node_t* node, const char* end) {
        for (; node != nullptr && node->stat != MECAB_EOS_NODE; node = node->next) {
            if (node->surface + node->length == end) {
                return true;
            }
        }
        return false;
    }

    // Compares whole code points, as single UTF-8 bytes are shared between characters. 十二 passes;
    // 一つ does not, nor do digits such as 12. The check for empty is needed because all_of is true
    // of no characters.
    static bool isNumeral(std::string_view word) {
        static constexpr std::u32string_view kNumerals = U"〇一二三四五六七八九十百千万億";
        const std::u32string points = core::decodeUtf8(word);
        return !points.empty() && std::all_of(points.begin(), points.end(), [](char32_t c) {
            return kNumerals.find(c) != std::u32string_view::npos;
        });
    }

    MecabCalls calls_;
    mecab_t* tagger_;
    mecab_lattice_t* lattice_;
    int field_;
};

// A call of the library, or false when it lacks it.
template <typename Call> bool find(void* library, const char* name, Call& call) {
    call = reinterpret_cast<Call>(::dlsym(library, name));
    return call != nullptr;
}

// Kept loaded until the program ends, as the engine's module is.
bool loadMecab(MecabCalls& calls, QString& why) {
    // RTLD_NOW resolves the library's symbols here, so an unusable library fails at this call and
    // not in the middle of a parse.
    void* library = ::dlopen("libmecab.so.2", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        why = QStringLiteral("MeCab is not installed (libmecab2): %1")
                  .arg(QString::fromLocal8Bit(::dlerror()));
        return false;
    }
    // The chain stops at the first call not found and leaves the later pointers null, so `calls`
    // may be used only when this returns true.
    const bool all = find(library, "mecab_new2", calls.create) &&
                     find(library, "mecab_destroy", calls.destroy) &&
                     find(library, "mecab_strerror", calls.error) &&
                     find(library, "mecab_lattice_new", calls.newLattice) &&
                     find(library, "mecab_lattice_destroy", calls.destroyLattice) &&
                     find(library, "mecab_lattice_set_sentence2", calls.setSentence) &&
                     find(library, "mecab_parse_lattice", calls.parse) &&
                     find(library, "mecab_lattice_get_bos_node", calls.firstNode) &&
                     find(library, "mecab_lattice_get_begin_nodes", calls.nodesAt);
    if (!all) {
        why = QStringLiteral("libmecab.so.2 lacks the calls Permina uses");
    }
    return all;
}

#endif

// The folder of an installed dictionary, or an empty string. A dictionary asked for by name is
// never replaced by the other; `preferred` takes UniDic first, then IPADIC.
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
    const QString folder = dictionaryFolder(dictionary);
    if (folder.isEmpty()) {
        OpenedReadings opened;
        // The second text serves `preferred` as well, which comes back empty only when neither
        // folder has a dictionary.
        opened.why = dictionary == Dictionary::unidic
                         ? QStringLiteral("UniDic for MeCab is not installed (unidic-mecab)")
                         : QStringLiteral("No MeCab dictionary is installed (mecab-ipadic-utf8)");
        return opened;
    }
    return openMecabDictionary(folder);
}

OpenedReadings openMecabDictionary(const QString& folder) {
    OpenedReadings opened;
    opened.dictionary = folder;
    if (!QFile::exists(folder + QStringLiteral("/sys.dic"))) {
        opened.why = QStringLiteral("%1 holds no MeCab dictionary").arg(folder);
        return opened;
    }
#if defined(PERMINA_HAVE_MECAB)
    // The library is loaded at the first call that gets this far, and the outcome is kept: after a
    // failure, later calls give the same reason without trying again.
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
        // There is no tagger to ask for its error, so the library is asked with null.
        opened.why = QStringLiteral("MeCab could not open %1: %2")
                         .arg(opened.dictionary, QString::fromUtf8(calls.error(nullptr)));
        return opened;
    }
    mecab_lattice_t* lattice = calls.newLattice();
    if (lattice == nullptr) {
        // No MecabReadings owns the tagger yet, so it is freed here; from the make_unique below
        // on, the destructor frees both.
        calls.destroy(tagger);
        opened.why = QStringLiteral("MeCab could not make a lattice");
        return opened;
    }
    opened.source =
        std::make_unique<MecabReadings>(calls, tagger, lattice, readingField(opened.dictionary));
#else
    opened.why = QStringLiteral("Permina was built without MeCab (libmecab-dev)");
#endif
    return opened;
}

// The begin, end and text of each reading returned are in the encoding of `text`, so they can be
// used on the row's own bytes.
std::vector<core::SuggestedReading> suggestReadings(WordReadings& source, std::string_view text,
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
        // Decoding one character at a time ties its UTF-8 bytes to the place it came from. 二人 is 4
        // bytes in Shift-JIS and 6 in UTF-8, which makes rowOffset 0 0 0 2 2 2 and then 4.
        const QString character = decode(QByteArrayView(text.data() + at, qsizetype(length)));
        const QByteArray bytes = character.toUtf8();
        utf8.append(bytes.constData(), static_cast<std::size_t>(bytes.size()));
        rowOffset.insert(rowOffset.end(), static_cast<std::size_t>(bytes.size()), at);
        at += length;
    }
    // A reading's end may be the end of the text, one past the last byte: in 二人 a reading over [3,
    // 6) maps to [2, 4) through this entry.
    rowOffset.push_back(text.size());
    std::vector<core::SuggestedReading> readings;
    QStringEncoder encode("windows-31j");
    for (core::SuggestedReading& reading : core::splitReadings(utf8, source.words(utf8))) {
        const QByteArray bytes = encode(QString::fromUtf8(reading.reading));
        // A reading that Shift-JIS cannot write is left out. The encoder remembers an error, so
        // without the reset the readings after it would be dropped too.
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
