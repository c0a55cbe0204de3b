// Restoring the PC side into the processor: "<< Restore (all)".
#pragma once

#include "ops/context.h"

namespace ops {

class Restore : public Operation {
 public:
  explicit Restore(Context& context) : Operation(context) {}

  void OnRestoreAll();
  void OnTimer(int id);
};

}  // namespace ops
