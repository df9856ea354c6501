#pragma once
// The canned questions of the chat: ten fixed questions; a tap hands the question to
// the opener and goes back. Nothing is sent from here.

#include "shell/MySuperViewController.h"

#include <array>
#include <functional>
#include <string>

namespace kvn {

class CustomLanguageViewController : public MySuperViewController {
public:
    static constexpr const char* kCellIdentifier = "cellId";
    static constexpr double kRowHeight = 50;
    static const std::array<const char*, 10>& questions();

    static std::shared_ptr<CustomLanguageViewController> create();

    // Set by the opener before the push; called with the picked question.
    std::function<void(const std::string&)> languageBlock;

    void viewDidLoad() override;
    int numberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;
    double heightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void willDisplayCell(ui::TableView& tableView, ui::TableViewCell& cell, const ui::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
};

}  // namespace kvn
