/*
 * Labels source lines in one pass, carrying the side of the open region from each line to the next
 * and taking the marker kinds from front::marker_of.
 */
#include "conflict_regions.hpp"

#include "olvex/conflict_check.hpp"

namespace olvex::view {

std::vector<Region> conflict_regions(const std::vector<std::string_view>& lines) {
    using front::Marker;
    std::vector<Region> out;
    out.reserve(lines.size());
    Region inside = Region::Plain;  // the side the next line belongs to
    for (const std::string_view line : lines) {
        switch (front::marker_of(line)) {
            case Marker::Current:
                inside = Region::Current;
                out.push_back(Region::Marker);
                break;
            case Marker::Base:
                // Only a current-side marker opens a region, so a base or separator marker met
                // outside one leaves the state alone: plain line, separator, plain line gives
                // Plain, Marker, Plain.
                if (inside != Region::Plain) inside = Region::Base;
                out.push_back(Region::Marker);
                break;
            case Marker::Separator:
                if (inside != Region::Plain) inside = Region::Incoming;
                out.push_back(Region::Marker);
                break;
            case Marker::Incoming:
                inside = Region::Plain;
                out.push_back(Region::Marker);
                break;
            case Marker::None:
                out.push_back(inside);
                break;
        }
    }
    return out;
}

}  // namespace olvex::view
