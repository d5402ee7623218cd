#pragma once

#include "PendingGroup.h"
#include "VelmoraError.h"

#include <cstdint>
#include <optional>

// The grouped adds that the catalogue refused since the recording last asked: the first, told
// with the file and its directory, and how many more, for the one message the recording shows.
class RefusedAdds
{
public:
    void note(const PendingGroup& group, const PendingGroup::Add& add, const VelmoraError& why);
    // The refusal to tell, none when no add was refused; forgets them.
    std::optional<VelmoraError> take();

private:
    std::optional<VelmoraError> m_first;
    std::int64_t m_count = 0;
};
