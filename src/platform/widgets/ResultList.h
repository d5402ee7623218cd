#pragma once

#include <QString>

class ResultListModel;

// The main window's result list List1 and its count labels Label1 and Label2, as the search
// window fills them and the record commands read and empty them. The main window's side
// implements it; what the labels show is read from the labels themselves.
class ResultList
{
public:
    virtual ~ResultList() = default;

    virtual ResultListModel& resultList() = 0;
    virtual int selectedResultRow() const = 0; // -1 when no entry is selected
    virtual void setCountText(const QString& text) = 0;
    virtual void setCountLabelsVisible(bool visible) = 0;
};
