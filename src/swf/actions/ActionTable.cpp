/*
 * Maps action codes to objects by expanding both table macros into switch cases, so the factory
 * and the membership test list the same codes, 0xFE and 0xFF included.
 */
#include "swf/actions/ActionTable.h"

namespace quire {

std::unique_ptr<TSWFAction> CreateActionByCode(int Code) {
  switch (Code) {
#define QUIRE_SIMPLE_CASE(C, Name, Family)                                                                       \
  case C: return std::make_unique<TSWFAction##Name>();
    QUIRE_SIMPLE_ACTIONS(QUIRE_SIMPLE_CASE)
#undef QUIRE_SIMPLE_CASE
#define QUIRE_OPERAND_CASE(C, Class)                                                                             \
  case C: return std::make_unique<Class>();
    QUIRE_OPERAND_ACTIONS(QUIRE_OPERAND_CASE)
#undef QUIRE_OPERAND_CASE
  default: return nullptr;
  }
}

bool IsKnownActionCode(int Code) {
  switch (Code) {
// Each row becomes a bare case label; the variadic parameter absorbs the differing columns of the
// two tables, and all labels fall through to the one return true.
#define QUIRE_KNOWN_CASE(C, ...) case C:
    QUIRE_SIMPLE_ACTIONS(QUIRE_KNOWN_CASE)
    QUIRE_OPERAND_ACTIONS(QUIRE_KNOWN_CASE)
#undef QUIRE_KNOWN_CASE
    return true;
  default: return false;
  }
}

} // namespace quire
