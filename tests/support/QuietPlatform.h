// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A Platform that does nothing: its yield returns at once. For benchmarks
// and fuzz targets that run the arithmetic alone (header-only, so they need
// neither GoogleTest nor the fake's scripting).

#include <cstdint>
#include <string>

#include "platform/Platform.h"

namespace testsupport {

class QuietPlatform : public platform::Platform {
 public:
  void yield() override {}
  void repaintNow() override {}
  void messageBox(const std::string&, const std::string&, platform::MessageIcon) override {}
  void endProgram() override {}
  std::int32_t tickCount() override { return 0; }
  int textWidth(const std::string&) override { return 0; }
  int scrollBarWidth() override { return 0; }
  const platform::NumberFormat& numberFormat() const override { return format_; }

 private:
  platform::NumberFormat format_;
};

}  // namespace testsupport
