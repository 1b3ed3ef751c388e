// Name-to-id map (node 0x61): which property id each named property uses.
#pragma once

#include <map>
#include <set>
#include <vector>

#include "ltp.h"
#include "property.h"

namespace pstw {

class NameMap {
 public:
  // Always holds one entry: readers reject a map with empty streams.
  NameMap();
  // Property id for a named property, assigned on first use. The id equals
  // the LID when that is free (as for the common 0x8000+ LIDs), so readers
  // that look the property up by LID and readers that use the stored tag
  // agree; otherwise the next free id from 0x8000.
  uint16_t idFor(const Named& name);
  NodeImage write(NdbWriter& ndb, LocalNids& nids) const;

 private:
  struct Entry {
    Named name;
    uint16_t wGuid;
    uint16_t id;
  };
  std::map<Named, uint16_t> ids_;
  std::set<uint16_t> used_;
  std::vector<Guid> guids_;
  std::vector<Entry> entries_;
};

}  // namespace pstw
