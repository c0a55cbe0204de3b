// Downloading program data into the PC side: "Back up (all) >>" and "> Save as *.kxd".
#pragma once

#include "ops/context.h"

namespace ops {

class Download : public Operation {
 public:
  explicit Download(Context& context) : Operation(context) {}

  void OnBackUpAll();
  void OnSaveProgramFile();
  void OnTimer(int id);
};

}  // namespace ops
