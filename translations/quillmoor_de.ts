<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de" sourcelanguage="en">
<context>
    <name>qm::app::ChangePasswordDialog</name>
    <message>
        <source>Change password</source>
        <translation>Passwort ändern</translation>
    </message>
    <message>
        <source>Enter your present password:</source>
        <translation>Geben Sie Ihr bisheriges Passwort ein:</translation>
    </message>
    <message>
        <source>Please enter the new password:</source>
        <translation>Bitte geben Sie das neue Passwort ein:</translation>
    </message>
    <message>
        <source>Please repeat your password:</source>
        <translation>Bitte wiederholen Sie Ihr Passwort:</translation>
    </message>
    <message>
        <source>Every picture is encrypted anew under the new password;
once begun, this cannot be cancelled.</source>
        <translation>Jedes Bild wird unter dem neuen Passwort neu verschlüsselt;
einmal begonnen, lässt sich das nicht abbrechen.</translation>
    </message>
    <message>
        <source>The recovery key is sealed under the new password;
no picture is rewritten.</source>
        <translation>Der Wiederherstellungsschlüssel wird unter dem neuen Passwort versiegelt;
kein Bild wird neu geschrieben.</translation>
    </message>
    <message>
        <source>The password you have entered donot match!</source>
        <translation>Die eingegebenen Passwörter stimmen nicht überein!</translation>
    </message>
    <message>
        <source>Wrong password!
Please try again.</source>
        <translation>Falsches Passwort!
Bitte versuchen Sie es noch einmal.</translation>
    </message>
</context>
<context>
    <name>qm::app::ErrorBox</name>
    <message>
        <source>%1: %2 of %3 could not be done:
</source>
        <translation>%1: %2 von %3 konnten nicht ausgeführt werden:
</translation>
    </message>
    <message>
        <source>
... and %1 more</source>
        <translation>
... und %1 weitere</translation>
    </message>
</context>
<context>
    <name>qm::app::FolderChooserDialog</name>
    <message>
        <source>Move to folder</source>
        <translation>In Ordner verschieben</translation>
    </message>
    <message>
        <source>&amp;Folder the pictures go to:</source>
        <translation>&amp;Ordner, in den die Bilder kommen:</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Abbrechen</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
</context>
<context>
    <name>qm::app::FolderNameDialog</name>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Abbrechen</translation>
    </message>
</context>
<context>
    <name>qm::app::FolderTreePanel</name>
    <message>
        <source>Are you sure you want to remove the selected folder %1?
All subfolder and files will be deleted too!</source>
        <translation>Wollen Sie den ausgewählten Ordner %1 wirklich entfernen?
Alle Unterordner und Dateien werden ebenfalls gelöscht!</translation>
    </message>
    <message>
        <source>Deleting the folder</source>
        <translation>Der Ordner wird gelöscht</translation>
    </message>
    <message>
        <source>Folders</source>
        <translation>Ordner</translation>
    </message>
    <message>
        <source>&amp;Import multiple images</source>
        <translation>Mehrere Bilder &amp;importieren</translation>
    </message>
    <message>
        <source>Import &amp;folder with images</source>
        <translation>&amp;Ordner mit Bildern importieren</translation>
    </message>
    <message>
        <source>I&amp;nsert Folder</source>
        <translation>Ordner &amp;einfügen</translation>
    </message>
    <message>
        <source>&amp;Rename Folder</source>
        <translation>Ordner &amp;umbenennen</translation>
    </message>
    <message>
        <source>&amp;Delete Folder</source>
        <translation>Ordner &amp;löschen</translation>
    </message>
    <message>
        <source>&amp;Close this menu</source>
        <translation>Dieses Menü &amp;schließen</translation>
    </message>
</context>
<context>
    <name>qm::app::HelpWindows</name>
    <message>
        <source>Ctrl+I</source>
        <translation>Strg+I</translation>
    </message>
    <message>
        <source>Import multiple images</source>
        <translation>Mehrere Bilder importieren</translation>
    </message>
    <message>
        <source>Return</source>
        <translation>Eingabetaste</translation>
    </message>
    <message>
        <source>View the current picture</source>
        <translation>Das aktuelle Bild ansehen</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Entf</translation>
    </message>
    <message>
        <source>Delete the selected pictures</source>
        <translation>Die ausgewählten Bilder löschen</translation>
    </message>
    <message>
        <source>Ctrl+E</source>
        <translation>Strg+E</translation>
    </message>
    <message>
        <source>Export the selected pictures</source>
        <translation>Die ausgewählten Bilder exportieren</translation>
    </message>
    <message>
        <source>Ctrl+A</source>
        <translation>Strg+A</translation>
    </message>
    <message>
        <source>Select all pictures</source>
        <translation>Alle Bilder auswählen</translation>
    </message>
    <message>
        <source>Arrows, Page Up, Page Down, Home, End</source>
        <translation>Pfeiltasten, Bild auf, Bild ab, Pos1, Ende</translation>
    </message>
    <message>
        <source>Move in the grid (Shift and Ctrl select)</source>
        <translation>Im Raster bewegen (Umschalt und Strg wählen aus)</translation>
    </message>
    <message>
        <source>F2 (in the folders)</source>
        <translation>F2 (in den Ordnern)</translation>
    </message>
    <message>
        <source>Rename the folder</source>
        <translation>Den Ordner umbenennen</translation>
    </message>
    <message>
        <source>Ctrl+L</source>
        <translation>Strg+L</translation>
    </message>
    <message>
        <source>Lock</source>
        <translation>Sperren</translation>
    </message>
    <message>
        <source>Ctrl+Q</source>
        <translation>Strg+Q</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>Right, Space, wheel down</source>
        <translation>Rechts, Leertaste, Mausrad nach unten</translation>
    </message>
    <message>
        <source>Next picture</source>
        <translation>Nächstes Bild</translation>
    </message>
    <message>
        <source>Left, Backspace, wheel up</source>
        <translation>Links, Rücktaste, Mausrad nach oben</translation>
    </message>
    <message>
        <source>Previous picture</source>
        <translation>Vorheriges Bild</translation>
    </message>
    <message>
        <source>Home, End</source>
        <translation>Pos1, Ende</translation>
    </message>
    <message>
        <source>First and last picture</source>
        <translation>Erstes und letztes Bild</translation>
    </message>
    <message>
        <source>+, -, Ctrl+wheel</source>
        <translation>+, -, Strg+Mausrad</translation>
    </message>
    <message>
        <source>Zoom in and out</source>
        <translation>Vergrößern und verkleinern</translation>
    </message>
    <message>
        <source>0</source>
        <translation>0</translation>
    </message>
    <message>
        <source>Fit the picture</source>
        <translation>Bild einpassen</translation>
    </message>
    <message>
        <source>F11</source>
        <translation>F11</translation>
    </message>
    <message>
        <source>Full screen</source>
        <translation>Vollbild</translation>
    </message>
    <message>
        <source>F5</source>
        <translation>F5</translation>
    </message>
    <message>
        <source>Slideshow</source>
        <translation>Diashow</translation>
    </message>
    <message>
        <source>Delete the picture</source>
        <translation>Das Bild löschen</translation>
    </message>
    <message>
        <source>Escape</source>
        <translation>Esc</translation>
    </message>
    <message>
        <source>End the slideshow, leave full screen, close</source>
        <translation>Diashow beenden, Vollbild verlassen, schließen</translation>
    </message>
    <message>
        <source>Keyboard shortcuts</source>
        <translation>Tastenkürzel</translation>
    </message>
    <message>
        <source>Main window</source>
        <translation>Hauptfenster</translation>
    </message>
    <message>
        <source>Image Viewer</source>
        <translation>Bildbetrachter</translation>
    </message>
    <message>
        <source>An encrypted vault for your pictures.</source>
        <translation>Ein verschlüsselter Tresor für Ihre Bilder.</translation>
    </message>
    <message>
        <source>About %1</source>
        <translation>Über %1</translation>
    </message>
    <message>
        <source>M</source>
        <translation>M</translation>
    </message>
    <message>
        <source>Move the selected pictures to a folder</source>
        <translation>Die ausgewählten Bilder in einen Ordner verschieben</translation>
    </message>
    <message>
        <source>Shift+F10, Menu key</source>
        <translation>Umschalt+F10, Menütaste</translation>
    </message>
    <message>
        <source>Open the menu of the grid or the folders</source>
        <translation>Das Menü des Rasters oder der Ordner öffnen</translation>
    </message>
    <message>
        <source>Page Up, Page Down</source>
        <translation>Bild auf, Bild ab</translation>
    </message>
    <message>
        <source>Previous and next picture</source>
        <translation>Vorheriges und nächstes Bild</translation>
    </message>
    <message>
        <source>Arrows (zoomed in)</source>
        <translation>Pfeiltasten (vergrößert)</translation>
    </message>
    <message>
        <source>Move the picture</source>
        <translation>Das Bild verschieben</translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation>&amp;Schließen</translation>
    </message>
</context>
<context>
    <name>qm::app::ImageViewer</name>
    <message>
        <source>This picture cannot be shown.</source>
        <translation>Dieses Bild kann nicht angezeigt werden.</translation>
    </message>
    <message>
        <source>This picture is damaged or incomplete: only part of it can be shown.</source>
        <translation>Dieses Bild ist beschädigt oder unvollständig: nur ein Teil kann angezeigt werden.</translation>
    </message>
    <message>
        <source>Image Viewer</source>
        <translation>Bildbetrachter</translation>
    </message>
    <message>
        <source> — %1 (%2 of %3)</source>
        <translation> — %1 (%2 von %3)</translation>
    </message>
    <message>
        <source>%1, %2 of %3</source>
        <translation>%1, %2 von %3</translation>
    </message>
</context>
<context>
    <name>qm::app::ImportFilter</name>
    <message>
        <source>Common Graphic Files (*.tif;*.gif;*.jpg;*.pcx;*.bmp;*.ico;*.cur;*.png;*.wmf;*.emf;*.tga;*.pxm;*.wbmp;*.jp2;*.j2k;*.dcx;*.crw;*.psd;*.iev;*.lyr;*.all;*.avi;*.mpg;*.wmv)</source>
        <translation>Gängige Grafikdateien (*.tif;*.gif;*.jpg;*.pcx;*.bmp;*.ico;*.cur;*.png;*.wmf;*.emf;*.tga;*.pxm;*.wbmp;*.jp2;*.j2k;*.dcx;*.crw;*.psd;*.iev;*.lyr;*.all;*.avi;*.mpg;*.wmv)</translation>
    </message>
    <message>
        <source>TIFF Bitmap (*.tif;*.tiff;*.fax;*.g3n;*.g3f;*.xif)</source>
        <translation>TIFF-Bitmap (*.tif;*.tiff;*.fax;*.g3n;*.g3f;*.xif)</translation>
    </message>
    <message>
        <source>CompuServe Bitmap (*.gif)</source>
        <translation>CompuServe-Bitmap (*.gif)</translation>
    </message>
    <message>
        <source>JPEG Bitmap (*.jpg;*.jpeg;*.jpe;*.jif)</source>
        <translation>JPEG-Bitmap (*.jpg;*.jpeg;*.jpe;*.jif)</translation>
    </message>
    <message>
        <source>PaintBrush (*.pcx)</source>
        <translation>PaintBrush (*.pcx)</translation>
    </message>
    <message>
        <source>Windows Bitmap (*.bmp;*.dib;*.rle)</source>
        <translation>Windows-Bitmap (*.bmp;*.dib;*.rle)</translation>
    </message>
    <message>
        <source>Portable Network Graphics (*.png)</source>
        <translation>Portable Network Graphics (*.png)</translation>
    </message>
    <message>
        <source>Windows Metafile (*.wmf)</source>
        <translation>Windows-Metadatei (*.wmf)</translation>
    </message>
    <message>
        <source>Targa Bitmap (*.tga;*.targa;*.vda;*.icb;*.vst;*.pix)</source>
        <translation>Targa-Bitmap (*.tga;*.targa;*.vda;*.icb;*.vst;*.pix)</translation>
    </message>
    <message>
        <source>Portable Pixmap, GrayMap, BitMap (*.pxm;*.ppm;*.pgm;*.pbm)</source>
        <translation>Portable Pixmap, GrayMap, BitMap (*.pxm;*.ppm;*.pgm;*.pbm)</translation>
    </message>
    <message>
        <source>Wireless Bitmap (*.wbmp)</source>
        <translation>Wireless-Bitmap (*.wbmp)</translation>
    </message>
    <message>
        <source>JPEG2000 (*.jp2)</source>
        <translation>JPEG2000 (*.jp2)</translation>
    </message>
    <message>
        <source>Camera RAW (*.crw;*.cr2;*.nef;*.raw;*.pef;*.raf;*.x3f;*.bay;*.orf;*.srf;*.mrw;*.dcr;*.sr2)</source>
        <translation>Kamera-RAW (*.crw;*.cr2;*.nef;*.raw;*.pef;*.raf;*.x3f;*.bay;*.orf;*.srf;*.mrw;*.dcr;*.sr2)</translation>
    </message>
    <message>
        <source>Photoshop PSD (*.psd)</source>
        <translation>Photoshop PSD (*.psd)</translation>
    </message>
    <message>
        <source>Modern photos (*.heic;*.heif;*.avif;*.webp;*.jxl)</source>
        <translation>Moderne Fotos (*.heic;*.heif;*.avif;*.webp;*.jxl)</translation>
    </message>
</context>
<context>
    <name>qm::app::InitialConfigurationDialog</name>
    <message>
        <source>Initial Configuration</source>
        <translation>Ersteinrichtung</translation>
    </message>
    <message>
        <source>Please enter a password.</source>
        <translation>Bitte geben Sie ein Passwort ein.</translation>
    </message>
    <message>
        <source>This password will be part of the encryption of your images.
Please make sure you wont forget it, we are NOT able to retrieve it.
Your images will be inaccessible if you lost your password!</source>
        <translation>Dieses Passwort wird Teil der Verschlüsselung Ihrer Bilder.
Vergessen Sie es nicht: wir können es NICHT wiederherstellen.
Ohne Ihr Passwort sind Ihre Bilder nicht mehr zugänglich!</translation>
    </message>
    <message>
        <source>Please repeat your password:</source>
        <translation>Bitte wiederholen Sie Ihr Passwort:</translation>
    </message>
    <message>
        <source>The password you have entered donot match!</source>
        <translation>Die eingegebenen Passwörter stimmen nicht überein!</translation>
    </message>
</context>
<context>
    <name>qm::app::LongOperation</name>
    <message>
        <source>%1... %2 of %3</source>
        <translation>%1... %2 von %3</translation>
    </message>
</context>
<context>
    <name>qm::app::MainWindow</name>
    <message>
        <source>No pictures here yet. Press Ctrl+I or drop pictures here to import.</source>
        <translation>Noch keine Bilder hier. Drücken Sie Strg+I oder ziehen Sie Bilder hierher, um sie zu importieren.</translation>
    </message>
    <message>
        <source>Images: %1</source>
        <translation>Bilder: %1</translation>
    </message>
    <message>
        <source> — %1 selected</source>
        <translation> — %1 ausgewählt</translation>
    </message>
    <message>
        <source>Pictures</source>
        <translation>Bilder</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>&amp;Images</source>
        <translation>&amp;Bilder</translation>
    </message>
    <message>
        <source>&amp;Import multiple images</source>
        <translation>Mehrere Bilder &amp;importieren</translation>
    </message>
    <message>
        <source>Import &amp;folder with images</source>
        <translation>&amp;Ordner mit Bildern importieren</translation>
    </message>
    <message>
        <source>&amp;Delete selected images</source>
        <translation>Ausgewählte Bilder &amp;löschen</translation>
    </message>
    <message>
        <source>&amp;Export selected images</source>
        <translation>Ausgewählte Bilder &amp;exportieren</translation>
    </message>
    <message>
        <source>&amp;Move to folder...</source>
        <translation>In Ordner &amp;verschieben...</translation>
    </message>
    <message>
        <source>&amp;Thumbsize</source>
        <translation>&amp;Vorschaugröße</translation>
    </message>
    <message>
        <source>&amp;50x50</source>
        <translation>&amp;50x50</translation>
    </message>
    <message>
        <source>&amp;100x100 (default)</source>
        <translation>&amp;100x100 (Standard)</translation>
    </message>
    <message>
        <source>15&amp;0x150</source>
        <translation>15&amp;0x150</translation>
    </message>
    <message>
        <source>&amp;200x200</source>
        <translation>&amp;200x200</translation>
    </message>
    <message>
        <source>&amp;Delete Selected Images</source>
        <translation>Ausgewählte Bilder &amp;löschen</translation>
    </message>
    <message>
        <source>&amp;Close this menu</source>
        <translation>Dieses Menü &amp;schließen</translation>
    </message>
    <message>
        <source>&amp;Sort</source>
        <translation>&amp;Sortieren</translation>
    </message>
    <message>
        <source>&amp;Import order</source>
        <translation>&amp;Importreihenfolge</translation>
    </message>
    <message>
        <source>&amp;Name</source>
        <translation>&amp;Name</translation>
    </message>
    <message>
        <source>&amp;Size</source>
        <translation>&amp;Größe</translation>
    </message>
    <message>
        <source>&amp;Date taken</source>
        <translation>&amp;Aufnahmedatum</translation>
    </message>
    <message>
        <source>F&amp;older</source>
        <translation>&amp;Ordner</translation>
    </message>
    <message>
        <source>I&amp;nsert Folder</source>
        <translation>Ordner &amp;einfügen</translation>
    </message>
    <message>
        <source>&amp;Rename Folder</source>
        <translation>Ordner &amp;umbenennen</translation>
    </message>
    <message>
        <source>&amp;Delete Folder</source>
        <translation>Ordner &amp;löschen</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>&amp;Keyboard shortcuts</source>
        <translation>&amp;Tastenkürzel</translation>
    </message>
    <message>
        <source>&amp;About</source>
        <translation>&amp;Über</translation>
    </message>
</context>
<context>
    <name>qm::app::NewFolderDialog</name>
    <message>
        <source>Create New Folder</source>
        <translation>Neuen Ordner anlegen</translation>
    </message>
    <message>
        <source>The new folder will be created in:</source>
        <translation>Der neue Ordner wird angelegt in:</translation>
    </message>
    <message>
        <source>Name your new folder:</source>
        <translation>Name des neuen Ordners:</translation>
    </message>
</context>
<context>
    <name>qm::app::PasswordDialog</name>
    <message>
        <source>Please enter a password!</source>
        <translation>Bitte geben Sie ein Passwort ein!</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Abbrechen</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
</context>
<context>
    <name>qm::app::PictureGridController</name>
    <message>
        <source>Cancelled: no pictures %1</source>
        <translation>Abgebrochen: keine Bilder %1</translation>
    </message>
    <message numerus="yes">
        <source>Cancelled: %1 of %n picture(s) %2</source>
        <translation>
            <numerusform>Abgebrochen: %1 von %n Bild %2</numerusform><numerusform>Abgebrochen: %1 von %n Bildern %2</numerusform></translation>
    </message>
    <message>
        <source>Select the images to import...</source>
        <translation>Die zu importierenden Bilder auswählen...</translation>
    </message>
    <message>
        <source>Importing pictures</source>
        <translation>Bilder werden importiert</translation>
    </message>
    <message>
        <source>imported</source>
        <translation>importiert</translation>
    </message>
    <message>
        <source>Select folder with images to import...</source>
        <translation>Ordner mit den zu importierenden Bildern auswählen...</translation>
    </message>
    <message>
        <source>Select target folder to extract the images to...</source>
        <translation>Zielordner für die exportierten Bilder auswählen...</translation>
    </message>
    <message>
        <source>Exporting pictures</source>
        <translation>Bilder werden exportiert</translation>
    </message>
    <message>
        <source>exported</source>
        <translation>exportiert</translation>
    </message>
    <message>
        <source>Are you sure you want to delete the %1 images?</source>
        <translation>Wollen Sie die %1 Bilder wirklich löschen?</translation>
    </message>
    <message>
        <source>Deleting pictures</source>
        <translation>Bilder werden gelöscht</translation>
    </message>
    <message>
        <source>deleted</source>
        <translation>gelöscht</translation>
    </message>
    <message>
        <source>Moving pictures</source>
        <translation>Bilder werden verschoben</translation>
    </message>
    <message>
        <source>moved</source>
        <translation>verschoben</translation>
    </message>
    <message>
        <source> to %1</source>
        <translation> nach %1</translation>
    </message>
    <message>
        <source>Opening the picture</source>
        <translation>Das Bild wird geöffnet</translation>
    </message>
    <message>
        <source>Are you sure you want to delete the 1 images?</source>
        <translation>Wollen Sie das Bild wirklich löschen?</translation>
    </message>
</context>
<context>
    <name>qm::app::PictureListModel</name>
    <message>
        <source>%1 of %2</source>
        <translation>%1 von %2</translation>
    </message>
</context>
<context>
    <name>qm::app::Prompts</name>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Warnung</translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation>Bestätigen</translation>
    </message>
    <message>
        <source>The vault is locked: without its password no picture can be imported, exported, deleted or moved.</source>
        <translation>Der Tresor ist gesperrt: ohne sein Passwort kann kein Bild importiert, exportiert, gelöscht oder verschoben werden.</translation>
    </message>
    <message>
        <source>Recovery key</source>
        <translation>Wiederherstellungsschlüssel</translation>
    </message>
    <message>
        <source>Your recovery key:

%1

Write it down and keep it apart from this computer. With it you can choose a new password if you forget yours, and it opens every picture.
File, "Show recovery key..." shows it again.</source>
        <translation>Ihr Wiederherstellungsschlüssel:

%1

Schreiben Sie ihn auf und bewahren Sie ihn getrennt von diesem Computer auf. Mit ihm können Sie ein neues Passwort wählen, wenn Sie Ihres vergessen, und er öffnet jedes Bild.
Datei, „Wiederherstellungsschlüssel anzeigen...“ zeigt ihn erneut.</translation>
    </message>
</context>
<context>
    <name>qm::app::RecoverPasswordDialog</name>
    <message>
        <source>Choose a new password</source>
        <translation>Ein neues Passwort wählen</translation>
    </message>
    <message>
        <source>Enter the vault's recovery key:</source>
        <translation>Geben Sie den Wiederherstellungsschlüssel des Tresors ein:</translation>
    </message>
    <message>
        <source>Please enter the new password:</source>
        <translation>Bitte geben Sie das neue Passwort ein:</translation>
    </message>
    <message>
        <source>Please repeat your password:</source>
        <translation>Bitte wiederholen Sie Ihr Passwort:</translation>
    </message>
    <message>
        <source>Please enter the recovery key!</source>
        <translation>Bitte geben Sie den Wiederherstellungsschlüssel ein!</translation>
    </message>
    <message>
        <source>The password you have entered donot match!</source>
        <translation>Die eingegebenen Passwörter stimmen nicht überein!</translation>
    </message>
    <message>
        <source>This is not the vault's recovery key.
Please try again.</source>
        <translation>Das ist nicht der Wiederherstellungsschlüssel des Tresors.
Bitte versuchen Sie es noch einmal.</translation>
    </message>
</context>
<context>
    <name>qm::app::RenameFolderDialog</name>
    <message>
        <source>Rename Folder</source>
        <translation>Ordner umbenennen</translation>
    </message>
    <message>
        <source>Enter the new name:</source>
        <translation>Geben Sie den neuen Namen ein:</translation>
    </message>
</context>
<context>
    <name>qm::app::SessionUnlock</name>
    <message>
        <source>Changing the password</source>
        <translation>Das Passwort wird geändert</translation>
    </message>
    <message>
        <source>A change of password that was cut off has been finished.
From now on only the new password opens the vault.</source>
        <translation>Eine abgebrochene Passwortänderung wurde abgeschlossen.
Von nun an öffnet nur das neue Passwort den Tresor.</translation>
    </message>
    <message>
        <source>A re-keying of the vault that was cut off has been finished.
Its new recovery key has been shown; the password stays the same.</source>
        <translation>Eine abgebrochene Neuverschlüsselung des Tresors wurde abgeschlossen.
Sein neuer Wiederherstellungsschlüssel wurde angezeigt; das Passwort bleibt gleich.</translation>
    </message>
    <message>
        <source>Checking the password</source>
        <translation>Das Passwort wird geprüft</translation>
    </message>
    <message>
        <source>Strengthening the vault</source>
        <translation>Der Tresor wird gestärkt</translation>
    </message>
    <message>
        <source>less than a minute</source>
        <translation>weniger als eine Minute</translation>
    </message>
    <message numerus="yes">
        <source>about %n minute(s)</source>
        <translation>
            <numerusform>etwa %n Minute</numerusform><numerusform>etwa %n Minuten</numerusform></translation>
    </message>
    <message>
        <source>about %1 hours</source>
        <translation>etwa %1 Stunden</translation>
    </message>
    <message numerus="yes">
        <source>This vault was made by an older version: its pictures are keyed with your password, so anyone with a copy of them can test guesses at it quickly.

Strengthen it? This encrypts its %n picture(s) anew under a random recovery key, which takes %1 and cannot be cancelled once begun; your password stays the same.</source>
        <translation>
            <numerusform>Dieser Tresor wurde von einer älteren Version angelegt: seine Bilder sind mit Ihrem Passwort verschlüsselt, so dass jeder mit einer Kopie davon schnell Passwörter durchprobieren kann.

Soll er gestärkt werden? Dabei wird sein %n Bild unter einem zufälligen Wiederherstellungsschlüssel neu verschlüsselt; das dauert %1 und lässt sich einmal begonnen nicht abbrechen. Ihr Passwort bleibt gleich.</numerusform><numerusform>Dieser Tresor wurde von einer älteren Version angelegt: seine Bilder sind mit Ihrem Passwort verschlüsselt, so dass jeder mit einer Kopie davon schnell Passwörter durchprobieren kann.

Soll er gestärkt werden? Dabei werden seine %n Bilder unter einem zufälligen Wiederherstellungsschlüssel neu verschlüsselt; das dauert %1 und lässt sich einmal begonnen nicht abbrechen. Ihr Passwort bleibt gleich.</numerusform></translation>
    </message>
    <message>
        <source>This vault has no recovery key: the settings keep it classic (ClassicVerifier=1), for older versions.</source>
        <translation>Dieser Tresor hat keinen Wiederherstellungsschlüssel: die Einstellungen halten ihn klassisch (ClassicVerifier=1), für ältere Versionen.</translation>
    </message>
</context>
<context>
    <name>qm::app::UnlockDialog</name>
    <message>
        <source>Enter your password</source>
        <translation>Passwort eingeben</translation>
    </message>
    <message>
        <source>Enter your password below:</source>
        <translation>Geben Sie unten Ihr Passwort ein:</translation>
    </message>
    <message>
        <source>Wrong password!
Please try again.</source>
        <translation>Falsches Passwort!
Bitte versuchen Sie es noch einmal.</translation>
    </message>
    <message>
        <source>&amp;Forgot your password?</source>
        <translation>Passwort &amp;vergessen?</translation>
    </message>
</context>
<context>
    <name>qm::app::VaultLockController</name>
    <message>
        <source>The password has been changed.</source>
        <translation>Das Passwort wurde geändert.</translation>
    </message>
    <message>
        <source>&amp;Change password...</source>
        <translation>Passwort ä&amp;ndern...</translation>
    </message>
    <message>
        <source>Show &amp;recovery key...</source>
        <translation>&amp;Wiederherstellungsschlüssel anzeigen...</translation>
    </message>
    <message>
        <source>&amp;Lock</source>
        <translation>&amp;Sperren</translation>
    </message>
</context>
</TS>
