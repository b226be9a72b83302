#pragma once
// `--nodes`: the running doors of the socket directory, for people (a table)
// or scripts (`--json`: one JSON array of objects with stable keys).
#include <cstdint>
#include <string>
#include <vector>

namespace host::watch {

enum class NodeListForm : std::uint8_t { table, json };

// Lists the doors of the directory on standard output (in JSON only those
// that answer; the others are said on standard error); the nodes whose door
// answers. A socket whose door has ended is removed where it may be.
std::vector<unsigned> ListNodes(const std::string& directory, NodeListForm form);

}  // namespace host::watch
