#include "RefusedAdds.h"

#include <string>

void RefusedAdds::note(const PendingGroup& group, const PendingGroup::Add& add,
                       const VelmoraError& why)
{
    if (!m_first) {
        const std::string& directory = group.context(add.context).path;
        m_first = VelmoraError(why.number(),
                               "The file " + std::string(add.name) + " in " + directory +
                                   " could not be recorded: " + why.description(),
                               why.kind());
    }
    ++m_count;
}

std::optional<VelmoraError> RefusedAdds::take()
{
    if (!m_first)
        return std::nullopt;
    VelmoraError refusal = *m_first;
    if (m_count > 1)
        refusal = VelmoraError(refusal.number(),
                               refusal.description() + " " + std::to_string(m_count - 1) +
                                   (m_count == 2 ? " more file" : " more files") +
                                   " could not be recorded either.",
                               refusal.kind());
    m_first.reset();
    m_count = 0;
    return refusal;
}
