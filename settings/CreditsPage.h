// The credits page and its two rows, the developer's and the designer's, built alike.
#pragma once

#include "platform/preferences/PSListController.h"
#include "settings/Pages.h"

#include <vector>

class creatorsController : public PSListController {
    OBJC_CLASS(creatorsController, PSListController)
public:
    creatorsController() = default;
    NSArray* specifiers() override;
};

namespace md {

struct Person;

// The views a person's row owns, and the card while it shows.
struct PersonCell {
    virtual ~PersonCell() = default;
    const Person* person = nullptr;
    Strong<UIImageView> _image;
    Strong<UILabel> _name;
    Strong<UILabel> _desc;
    Strong<UIImageView> _dir;
    Strong<LockedUIViewController> contr;
    // What the row and the card are made of, held here: views and recognisers do not own
    // what is added to them.
    std::vector<Strong<NSObject>> rowParts, cardParts;
};

// The row whose card is on screen, for the inspection entry; nil when none shows.
PersonCell* cardOnScreen();

}  // namespace md

class developerCell : public PSTableCell, public md::PersonCell {
    OBJC_CLASS(developerCell, PSTableCell)
public:
    developerCell();
    static const md::Person& kPerson;
};

class designerCell : public PSTableCell, public md::PersonCell {
    OBJC_CLASS(designerCell, PSTableCell)
public:
    designerCell();
    static const md::Person& kPerson;
};
