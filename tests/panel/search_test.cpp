// The search field filters the song table by title, keystroke by keystroke.
#include "tests/panel/PanelTest.h"

namespace {

// Types into the search field and follows each keystroke to the result list, the isSearching flag
// and the rows of the song table. Beginning to edit already sets the flag, text fills the results
// from the song list, and emptying the field clears both. Ending the edit with text in the field
// keeps the results, so focus and search are separate states that the tests check separately.
class Search : public PanelTest {
protected:
    UITextField* field() { return view<UITextField>("searchBar"); }
    bool searching() { return md_global<bool>("isSearching"); }
    void type(const char* text) {
        // Takes the focus only when the field lacks it, so a further call goes on with the same
        // edit.
        if (!field()->isFirstResponder()) field()->becomeFirstResponder();
        field()->insertText(text);
    }
    std::vector<std::string> resultTitles() {
        std::vector<std::string> out;
        for (id item : *result()) out.push_back(titleOf(item));
        return out;
    }
};

TEST_F(Search, MatchesTitlesInAnyCaseAndNothingElse) {
    // Requires a title without "ove", which rules out both "Love" and "love", so only a match on
    // the artist could bring this item into the results.
    const long loveArtist = findSong([](MPMediaItem* m) {
        NSString* a = str(m, MPMediaItemPropertyArtist);
        return a && a->str() == "Love" && titleOf(m).find("ove") == std::string::npos;
    });
    ASSERT_GE(findTitle("Love Song"), 0);
    ASSERT_GE(findTitle("Glove"), 0);
    ASSERT_GE(loveArtist, 0) << "the library has an item by the artist Love whose title lacks the word";

    type("LOVE");
    EXPECT_TRUE(searching());
    const std::vector<std::string> titles = resultTitles();
    EXPECT_NE(std::find(titles.begin(), titles.end(), "Love Song"), titles.end());
    EXPECT_NE(std::find(titles.begin(), titles.end(), "Glove"), titles.end());
    EXPECT_FALSE(result()->containsObject(song(loveArtist)));
    // Results keep the song list's order, and every one holds the query in its title.
    long last = -1;
    // Strictly rising places prove both the order and the absence of duplicates. Starting from -1
    // also fails an item that is not in the song list, as its index is -1.
    for (id item : *result()) {
        EXPECT_GT(songIndex(item), last);
        last = songIndex(item);
        EXPECT_NE(lowercaseUTF8(titleOf(item)).find("love"), std::string::npos) << titleOf(item);
    }
    EXPECT_EQ(songRows(), long(result()->count()));
    EXPECT_EQ(songTable()->numberOfRowsInSection(0), long(result()->count())) << "the table was reloaded";
}

TEST_F(Search, AnItemWithoutTitleNeverMatches) {
    ASSERT_GE(findSong([](MPMediaItem* m) { return str(m, MPMediaItemPropertyTitle) == nullptr; }), 0);
    for (const char* q : {"a", "e", "o", " "}) {
        // Empties the field so that each query is a single character, not the letters typed so
        // far.
        field()->setText(NSSTR(""));
        type(q);
        for (id item : *result()) EXPECT_NE(str(item, MPMediaItemPropertyTitle), nullptr) << "query " << q;
        for (id item : *result()) EXPECT_FALSE(titleOf(item).empty()) << "query " << q;
    }
}

TEST_F(Search, ClearingTheFieldShowsTheWholeListAgain) {
    type("L");
    ASSERT_TRUE(searching());
    // The query has to leave some songs out, or the full count below would prove nothing.
    ASSERT_LT(result()->count(), songList()->count());
    field()->deleteBackward();
    EXPECT_FALSE(searching());
    EXPECT_EQ(result()->count(), 0u);
    EXPECT_EQ(songTable()->numberOfRowsInSection(0), long(songList()->count()));
}

TEST_F(Search, EndingTheEditKeepsWhatItFound) {
    type("love");
    const unsigned long found = result()->count();
    ASSERT_GT(found, 0u);
    for (bool byReturn : {false, true}) {
        // The second pass enters the field again with its text in place, which must keep the
        // results too.
        if (!field()->isFirstResponder()) field()->becomeFirstResponder();
        if (byReturn)
            field()->returnKey();
        else
            field()->resignFirstResponder();
        EXPECT_FALSE(field()->isFirstResponder());
        EXPECT_TRUE(searching());
        EXPECT_EQ(result()->count(), found);
        EXPECT_EQ(songTable()->numberOfRowsInSection(0), long(found));
    }
}

TEST_F(Search, NoMatchLeavesAnEmptyTable) {
    type("zzqx no such title");
    EXPECT_TRUE(searching());
    EXPECT_EQ(result()->count(), 0u);
    EXPECT_EQ(songTable()->numberOfRowsInSection(0), 0);
}

TEST_F(Search, ReturnOnAnEmptyFieldShowsTheWholeList) {
    field()->becomeFirstResponder();
    EXPECT_TRUE(searching()) << "editing began";
    // Calls the delegate method directly, which must drop the focus and end the search itself.
    EXPECT_TRUE(msg<bool>(sb(), "textFieldShouldReturn:", field()));
    EXPECT_FALSE(field()->isFirstResponder());
    EXPECT_FALSE(searching());
    EXPECT_EQ(songTable()->numberOfRowsInSection(0), long(songList()->count()));
}

// The list is searched as it stands at each keystroke, also after the preferences refill it.
TEST_F(Search, FollowsTheSongListWhenItChanges) {
    type("love");
    const unsigned long before = result()->count();
    ASSERT_GT(before, 0u);
    auto* extra = new MPMediaItem();
    extra->title = NSSTR("Lovely Extra");
    // Changes the list behind the search's back; only the next keystroke gives it a chance to
    // notice.
    songList()->addObject(extra);
    field()->insertText("l");  // "lovel"
    EXPECT_TRUE(result()->containsObject(extra));
    // "Lovely Extra" would match "love" as well, so it can drop out only if the deletion searches
    // the current list.
    songList()->removeObject(extra);
    field()->deleteBackward();
    EXPECT_FALSE(result()->containsObject(extra));
    EXPECT_EQ(result()->count(), before);
}

}  // namespace
