// A fresh emulated PC with the issue's own resource image loaded, as the
// intro starts from it, for the intro's tests.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string_view>

#include "intro/driver.h"
#include "intro/intro.h"

class IntroFixture : public ::testing::Test {
  protected:
    IntroFixture() {
        in = std::make_unique<intro::Intro>(m, intro::start_intro(m, intro::kBuiltResources));
    }

    intro::DataBlock& d() { return in->d; }

    // Replaces the scroll text (the rest of its area zero) and starts it again.
    void set_text(std::string_view text) {
        ASSERT_LT(text.size(), sizeof d().ScrollText);
        std::memset(d().ScrollText, 0, sizeof d().ScrollText);
        std::memcpy(d().ScrollText, text.data(), text.size());
        d().TextIndex = 0xFFFF;
    }

    void set_mode(uint8_t mode) {
        pc::Regs r = pc::regs_ah(0x00, mode);
        m.interrupt(0x10, r);
    }

    pc::Machine m;
    std::unique_ptr<intro::Intro> in;
};
