#pragma once

#include "core/Encoding.h"
#include "core/ReadingSplit.h"

#include <QString>

#include <memory>
#include <string_view>
#include <vector>

namespace permina::platform {

// Where suggested readings come from: a dictionary of the language, or a test's fake. It is
// asked on the thread that made it.
class WordReadings {
public:
    virtual ~WordReadings() = default;
    // The words of a UTF-8 text, with the readings the dictionary gives them (kana of either
    // kind; empty for a word it does not know), on the text's bytes.
    virtual std::vector<core::ReadWord> words(std::string_view utf8) = 0;
};

// The dictionaries of MeCab that Debian installs. UniDic is preferred when it is there
// (unidic-mecab), IPADIC (mecab-ipadic-utf8) otherwise; nothing is ever downloaded.
enum class Dictionary { preferred, ipadic, unidic };

struct OpenedReadings {
    std::unique_ptr<WordReadings> source; // null when readings cannot be suggested
    QString dictionary;                   // the folder of the dictionary in use
    QString why;                          // why there is no source, for the user
};

// MeCab, loaded when asked for, so that the program runs without it: then `why` says what is
// missing (the library, a dictionary) or what MeCab said.
OpenedReadings openMecabReadings(Dictionary dictionary = Dictionary::preferred);
// The same with the dictionary in `folder` (a compiled MeCab dictionary: sys.dic and the rest).
OpenedReadings openMecabDictionary(const QString& folder);

// The readings suggested over one row: its text without tags, in the sheet's encoding. The
// ranges are the row's bytes, and the readings hiragana in the same encoding (a reading that
// encoding cannot hold is left out).
std::vector<core::SuggestedReading> suggestReadings(WordReadings& source, std::string_view text,
                                                    core::Encoding encoding);

} // namespace permina::platform
