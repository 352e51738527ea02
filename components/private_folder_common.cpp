/*
 * What both systems share of TPrivateFolder: the mode texts, the error record, and the descent
 * through the steps, which leans on each system's own OpenFolder and Close.
 */
#include "components/private_folder_common.h"

#include "components/private_folder.h"

namespace PrivateFolderText {

std::string Mode(unsigned Mode) {
    std::string Text(4, '0');
    // Fills from the right, three bits a digit: 0755 gives 5, 5, 7, then 0; bits above the lowest
    // twelve are dropped.
    for (int i = 3; i >= 0; --i, Mode >>= 3)
        Text[static_cast<std::size_t>(i)] = static_cast<char>('0' + (Mode & 7u));
    return Text;
}

std::string NotKept(unsigned Mode) {
    // Qualified, since the parameter hides the function.
    return "may be read by other users (mode " + PrivateFolderText::Mode(Mode) +
           "): the file system there does not keep the modes Mired sets";
}

} // namespace PrivateFolderText

bool TPrivateFolder::IsTemporary(const std::string& Name) {
    return Name.rfind(PrivateFolderText::TemporaryPrefix, 0) == 0;
}

bool TPrivateFolder::Fail(const std::string& Message, int Code) {
    // Missing is left as it is: a caller that means it sets it itself.
    ErrMsg = Message;
    ErrCode = Code;
    return false;
}

bool TPrivateFolder::OpenSteps(const std::vector<std::string>& Steps, bool Create) {
    for (const std::string& Step : Steps) {
        TPrivateFolder Sub;
        if (!OpenFolder(Step, Create, Sub)) {
            // Sub dies on return, so its cause is copied out first; Close then leaves no folder
            // half-way down open.
            ErrMsg = Sub.ErrMsg;
            ErrCode = Sub.ErrCode;
            Missing = Sub.Missing;
            Close();
            return false;
        }
        // Each step is held only until the next one is open inside it.
        Close();
        FHandle = Sub.FHandle;
        FPath = Sub.FPath;
        // Otherwise Sub's destructor would close the handle just taken over.
        Sub.FHandle = -1;
    }
    return true;
}

bool TPrivateFolder::WriteFile(const std::string& Name, const std::uint8_t* Data, std::size_t Size,
                               bool Sync) {
    return Write(nullptr, Name, Data, Size, Sync);
}

bool TPrivateFolder::WriteFileOver(const std::string& Old, const std::string& Name,
                                   const std::uint8_t* Data, std::size_t Size, bool Sync) {
    return Write(&Old, Name, Data, Size, Sync);
}
