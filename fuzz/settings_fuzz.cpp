// Settings file bytes in: every bad line is one warning naming the file and
// its line, and rewriting the file with settings keeps them: read back, the
// settings are there, and writing the same settings again changes nothing.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/core/options.h"
#include "host/core/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    host::Options options;
    std::vector<std::string> warnings;
    host::apply_settings(text, "quagmz.conf", options, warnings);
    for (const std::string& w : warnings)
        if (w.rfind("quagmz.conf:", 0) != 0 || w.find('\n') != std::string::npos) std::abort();

    const std::vector<host::Setting> settings = {{"volume", "30"}, {"fullscreen", "on"}};
    const std::string written = host::with_settings(text, settings);
    if (host::with_settings(written, settings) != written) std::abort();
    host::Options again;
    warnings.clear();
    host::apply_settings(written, "quagmz.conf", again, warnings);
    if (again.volume != 30 || !again.fullscreen) std::abort();
    return 0;
}
