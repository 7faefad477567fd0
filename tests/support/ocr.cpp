// Reading screenshots back with Tesseract.
#include "support/ocr.h"

#include "support/shell_settings.h"
#include "support/shell_x11.h"
#include "support/test_env.h"

#include <algorithm>
#include <sstream>

std::vector<std::string> ocr_words(const std::string &png_path, int top, int bottom)
{
    // A player tells text from the scene by its brightness whatever its hue, so the recogniser gets
    // each pixel's brightest channel (transparent ones on black), inverted to dark on light and
    // enlarged to the glyph heights it was trained on; nothing here knows what the text should say.
    // One thread: beside a full parallel test run, the recogniser's thread pool only slows it down.
    static int runs = 0;
    std::string out = test_env_home() + "/ocr" + std::to_string(runs++), prepared = out + ".png";
    std::vector<std::string> convert = {"convert", png_path};
    if (bottom > top)
        convert.insert(
            convert.end(),
            {"-crop", "100%x" + std::to_string(bottom - top) + "+0+" + std::to_string(top), "+repage"});
    convert.insert(convert.end(),
                   {"-background", "black", "-alpha", "remove", "-colorspace", "HSB", "-channel", "2",
                    "-separate", "+channel", "-negate", "-resize", "300%", prepared});
    if (shell_run(convert) != 0 ||
        shell_run({"env", "OMP_THREAD_LIMIT=1", "tesseract", prepared, out, "--psm", "11", "quiet"}) != 0)
        return {};
    std::istringstream in(shell_read_file(out + ".txt"));
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

std::vector<std::string> ocr_missing(const std::vector<std::string> &texts, std::vector<std::string> read)
{
    // A shot or a spark passing at a word's foot reads as a comma or a full stop after it.
    const auto is = [](const std::string &wanted) {
        return [&wanted](const std::string &got) {
            return got.compare(0, wanted.size(), wanted) == 0 &&
                   got.find_first_not_of(".,", wanted.size()) == std::string::npos;
        };
    };
    std::vector<std::string> missing;
    for (const std::string &text : texts) {
        std::istringstream in(text);
        for (std::string w; in >> w;) {
            auto it = std::find_if(read.begin(), read.end(), is(w));
            if (it == read.end())
                missing.push_back(w);
            else
                read.erase(it);
        }
    }
    return missing;
}
