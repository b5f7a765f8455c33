#include "main_window.h"
#include "prompts.h"
#include "quillmoor_application.h"

#include "platform/data_dir.h"

int main(int argc, char** argv) {
    qm::app::MessageBoxPrompts prompts;
    qm::app::QuillmoorApplication app(argc, argv, prompts);
    qm::app::TForm1 Form1(qm::platform::DefaultDataDir(), prompts);
    Form1.FormCreate();
    // A cancelled password dialog ends the program here, writing nothing.
    if (Form1.TerminationRequested()) return 0;
    Form1.show();
    return app.exec();
}
