// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The options of a window, as the batch engine takes them: its check boxes,
// the mode's index and the option texts.

#include "batch/BatchScan.h"
#include "platform/NumberText.h"
#include "ui/Form1.h"

namespace headless {

/// The settings of the options on `form` (singleNumber left false).
inline batch::ScanSettings BatchSettingsOf(const ui::Form1& form,
                                           const platform::NumberFormat& format) {
  batch::ScanSettings settings;
  settings.base6 = form.ckBase6.checked();
  settings.fermat = form.ckFermat.checked();
  settings.logB = form.ckLog.checked();
  settings.root = form.ckCube.checked();
  settings.certify = form.ckCertify.checked();
  settings.mode = form.cbCorvanic.listIndex();
  settings.bases = form.txBases.text();
  settings.logb = form.txLogB.text();
  settings.logx = form.txLogx.text();
  settings.exp = form.txExp.text();
  settings.window = form.txCubeRoot.text();
  settings.format = format;
  return settings;
}

}  // namespace headless
