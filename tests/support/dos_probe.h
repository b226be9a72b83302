#pragma once
// A DOS interrupt double: answers the multitasker installation checks as
// plain DOS does unless the test gives another answer, and logs every call.
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "host/loop/dos.h"

namespace testing_support {

class DosProbe : public host::loop::DosInterrupts {
 public:
  struct CallRecord {
    std::uint8_t vector;
    pc::Registers regs;  // as the program set them
  };

  // AL answered for an interrupt vector and AX.
  std::map<std::pair<std::uint8_t, std::uint16_t>, std::uint8_t> answers = {
      {{0x21, 0x2B01}, 0xFF},  // set date: invalid
      {{0x21, 0xE400}, 0x00},  // no DoubleDOS
      {{0x2F, 0x1600}, 0x00},  // no Windows
      {{0x21, 0x3001}, 6},     // DOS 6
      {{0x2F, 0x7A00}, 0x00},  // no IPX
  };
  std::vector<CallRecord> calls;

  void Call(std::uint8_t vector, pc::Registers& regs) override {
    calls.push_back({vector, regs});
    const auto answer = answers.find({vector, regs.ax});
    if (answer != answers.end()) regs.setAl(answer->second);
  }
};

}  // namespace testing_support
