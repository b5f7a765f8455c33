<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="en">
<context>
    <name>qm::app::PictureGridController</name>
    <message numerus="yes">
        <source>Cancelled: %1 of %n picture(s) %2</source>
        <translation>
            <numerusform>Cancelled: %1 of %n picture %2</numerusform><numerusform>Cancelled: %1 of %n pictures %2</numerusform></translation>
    </message>
</context>
<context>
    <name>qm::app::SessionUnlock</name>
    <message numerus="yes">
        <source>about %n minute(s)</source>
        <translation>
            <numerusform>about %n minute</numerusform><numerusform>about %n minutes</numerusform></translation>
    </message>
    <message numerus="yes">
        <source>This vault was made by an older version: its pictures are keyed with your password, so anyone with a copy of them can test guesses at it quickly.

Strengthen it? This encrypts its %n picture(s) anew under a random recovery key, which takes %1 and cannot be cancelled once begun; your password stays the same.</source>
        <translation>
            <numerusform>This vault was made by an older version: its pictures are keyed with your password, so anyone with a copy of them can test guesses at it quickly.

Strengthen it? This encrypts its %n picture anew under a random recovery key, which takes %1 and cannot be cancelled once begun; your password stays the same.</numerusform><numerusform>This vault was made by an older version: its pictures are keyed with your password, so anyone with a copy of them can test guesses at it quickly.

Strengthen it? This encrypts its %n pictures anew under a random recovery key, which takes %1 and cannot be cancelled once begun; your password stays the same.</numerusform></translation>
    </message>
</context>
</TS>
