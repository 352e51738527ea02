#pragma once

class QFont;
class QWidget;

/// Whether the system makes Font's bold from a face that is not bold: Font
/// asks for bold, and the face it is drawn with (its first family found)
/// has neither the bold bit of its head table nor a weight class of 600 or
/// more in its OS/2 table. False for a face with a bold of its own, and
/// where the face's tables cannot be read.
bool BoldIsSynthetic(const QFont& Font);

/// Draws the labels of Control and of the buttons inside it now (push and
/// radio buttons) bold as Windows draws a bold it makes itself: where a
/// label's font asks for bold and BoldIsSynthetic, the text at the normal
/// weight, then again one device pixel to the right. Windows thickens every stroke
/// by that whole pixel; other renderers embolden by a fraction of a pixel
/// (Wine's nearly vanishes where a face turns smoothing off, as IPA Gothic
/// does at 15 px). A face with a bold of its own, and every other text, is
/// drawn as the platform draws it. Control's look is otherwise its
/// application style's.
void DrawBoldAsWindows(QWidget* Control);
