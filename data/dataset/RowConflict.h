#pragma once

#include "EngineError.h"

#include <QVariant>
#include <vector>

namespace orvelan {

class Dataset;

// A post or delete refused because another workstation (or program) changed the row since this
// dataset read it. Nothing was written; a post's typing stays in the dataset. Carries what
// differs, so the user can take the other change or write over it knowingly.
class RowConflict : public EngineError {
public:
    enum class Action { Post, Delete };
    struct Difference {
        QString label;  // the field as the user sees it
        QVariant here;  // what this workstation has: typed, or as it was read
        QVariant there; // what is stored now
    };
    RowConflict(Dataset *dataset, Action action, std::vector<Difference> differences);

    Dataset *dataset() const { return m_dataset; }
    Action action() const { return m_action; }
    const std::vector<Difference> &differences() const { return m_differences; }

private:
    Dataset *m_dataset;
    Action m_action;
    std::vector<Difference> m_differences;
};

}  // namespace orvelan
