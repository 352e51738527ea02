#include "components/private_folder_common.h"

#include "components/private_folder.h"

namespace PrivateFolderText {

std::string Mode(unsigned Mode) {
    std::string Text(4, '0');
    for (int i = 3; i >= 0; --i, Mode >>= 3)
        Text[static_cast<std::size_t>(i)] = static_cast<char>('0' + (Mode & 7u));
    return Text;
}

} // namespace PrivateFolderText

bool TPrivateFolder::IsTemporary(const std::string& Name) {
    return Name.rfind(PrivateFolderText::TemporaryPrefix, 0) == 0;
}
