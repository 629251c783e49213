#pragma once

// A server on the shared test database with the purchasing and stock tables emptied.
#include "method_test.h"

namespace quorvi::test {

class PurchaseFixture : public MethodTest {
  protected:
    void SetUp() override;
};

}  // namespace quorvi::test
