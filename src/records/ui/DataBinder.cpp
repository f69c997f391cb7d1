#include "DataBinder.h"

#include "DbDataSet.h"
#include "LocaleFormat.h"
#include "TimeHelpers.h"
#include "Prompt.h"
#include "RecordsMessages.h"
#include "Windows1252.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QSpinBox>

#include <cmath>

namespace skylore {

class TDataBinder::TLink : public udb::TDataLink {
public:
    explicit TLink(TDataBinder& owner) : owner_(owner) {}

protected:
    void ActiveChanged() override { Changed(); }
    void DataSetChanged() override { Changed(); }
    void DataSetScrolled(int) override { Changed(); }
    void RecordChanged(udb::TField* field) override {
        if (owner_.writing_)
            return;
        if (!field) {
            owner_.Refresh();
            return;
        }
        for (const auto& b : owner_.bindings_)
            if (b->Field == field->FieldName())
                owner_.Load(*b);
    }

private:
    void Changed() {
        if (owner_.writing_) {
            owner_.changedWhileWriting_ = true;
            return;
        }
        owner_.Refresh();
        if (owner_.OnDataSetChanged)
            owner_.OnDataSetChanged();
    }
    TDataBinder& owner_;
};

namespace {

QString FieldText(const udb::TField& field) {
    return DecodeWindows1252(field.AsString());
}

} // namespace

QString UnstorableCharacter(const QString& text) {
    for (int i = 0; i < text.size(); ++i) {
        const int length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString one = text.mid(i, length);
        if (!EncodeWindows1252(one))
            return one;
        i += length - 1;
    }
    return {};
}

TDataBinder::TDataBinder(udb::TDataSet& dataSet, Prompt& prompt, QObject* parent)
    : QObject(parent), dataSet_(dataSet), prompt_(prompt), link_(std::make_unique<TLink>(*this)) {
    source_.SetDataSet(&dataSet_);
    link_->SetDataSource(&source_);
}

TDataBinder::~TDataBinder() {
    link_.reset();
    source_.SetDataSet(nullptr);
}

udb::TField* TDataBinder::Field(const TBinding& b) const {
    if (!dataSet_.Active())
        return nullptr;
    return dataSet_.FindField(b.Field);
}

TDataBinder::TBinding& TDataBinder::Add(QWidget* widget, const char* field) {
    bindings_.push_back(std::make_unique<TBinding>(TBinding{widget, field, {}, {}}));
    return *bindings_.back();
}

void TDataBinder::Load(const TBinding& b) {
    const bool was = loading_;
    loading_ = true;
    const QSignalBlocker block(b.Widget);
    b.Load();
    loading_ = was;
}

void TDataBinder::Refresh() {
    for (const auto& b : bindings_)
        Load(*b);
}

void TDataBinder::ReloadLookups() {
    for (const auto& b : bindings_) {
        if (!b->Items)
            continue;
        auto* box = static_cast<QComboBox*>(b->Widget);
        const QSignalBlocker block(box);
        box->clear();
        box->addItem(QString(), QVariant());
        for (const auto& [key, text] : b->Items())
            box->addItem(text, key);
    }
    Refresh();
}

bool TDataBinder::Write(TBinding& b, const std::function<void(udb::TField&)>& write) {
    if (loading_)
        return true;
    try {
        if (!dataSet_.Active())
            return false;
        // The control keeps what the user typed while the record goes into
        // edit state; the other controls follow afterwards.
        writing_ = true;
        changedWhileWriting_ = false;
        if (dataSet_.State() != udb::dsEdit && dataSet_.State() != udb::dsInsert)
            dataSet_.Edit();
        udb::TField* field = Field(b);
        if (field)
            write(*field);
        writing_ = false;
        for (const auto& other : bindings_)
            if (other.get() != &b)
                Load(*other);
        if (changedWhileWriting_ && OnDataSetChanged)
            OnDataSetChanged();
        return field != nullptr;
    } catch (const std::exception& e) {
        writing_ = false;
        Refresh();
        if (OnError)
            OnError(e);
        return false;
    }
}

void TDataBinder::BindText(QLineEdit* edit, const char* field) {
    TBinding& b = Add(edit, field);
    b.Load = [this, edit, &b] {
        const udb::TField* f = Field(b);
        edit->setText(f ? FieldText(*f) : QString());
        if (f && f->Size() > 0)
            edit->setMaxLength(f->Size());
    };
    connect(edit, &QLineEdit::textEdited, this, [this, edit, &b](const QString& text) {
        const auto bytes = EncodeWindows1252(text);
        if (!bytes) {
            prompt_.ShowMessage(MessageKind::Warning,
                                QString::fromUtf8(recmsg::NotStorable).arg(text, UnstorableCharacter(text)));
            Load(b);
            return;
        }
        const int cursor = edit->cursorPosition();
        Write(b, [&](udb::TField& f) { f.SetAsString(*bytes); });
        edit->setCursorPosition(std::min<int>(cursor, static_cast<int>(edit->text().size())));
    });
}

void TDataBinder::BindDate(QLineEdit* edit, const char* field) {
    TBinding& b = Add(edit, field);
    const QString format = CurrentLocaleFormat().ShortDateFormat;
    b.Load = [this, edit, &b, format] {
        const udb::TField* f = Field(b);
        if (!f || f->IsNull() || f->AsDateTime() == 0) {
            edit->clear();
            return;
        }
        const CalendarDate d = DecodeDate(f->AsDateTime());
        edit->setText(QDate(d.year, d.month, d.day).toString(format));
    };
    edit->setPlaceholderText(format);
    connect(edit, &QLineEdit::editingFinished, this, [this, edit, &b, format] {
        const QString text = edit->text().trimmed();
        const udb::TField* f = Field(b);
        if (text.isEmpty()) {
            if (f && !f->IsNull())
                Write(b, [](udb::TField& field) { field.Clear(); });
            return;
        }
        const QDate date = QDate::fromString(text, format);
        if (!date.isValid()) {
            Load(b); // not a date: the stored value again
            return;
        }
        const double value = EncodeDate(date.year(), date.month(), date.day());
        if (f && !f->IsNull() && f->AsDateTime() == value)
            return;
        Write(b, [value](udb::TField& field) { field.SetAsDateTime(value); });
    });
}

void TDataBinder::BindMemo(QPlainTextEdit* edit, const char* field) {
    TBinding& b = Add(edit, field);
    b.Load = [this, edit, &b] {
        const udb::TField* f = Field(b);
        const QString text = f ? FieldText(*f) : QString();
        if (edit->toPlainText() != text)
            edit->setPlainText(text);
    };
    connect(edit, &QPlainTextEdit::textChanged, this, [this, edit, &b] {
        if (loading_)
            return;
        const QString text = edit->toPlainText();
        const auto bytes = EncodeWindows1252(text);
        if (!bytes) {
            prompt_.ShowMessage(MessageKind::Warning,
                                QString::fromUtf8(recmsg::NotStorable).arg(text, UnstorableCharacter(text)));
            Load(b);
            return;
        }
        Write(b, [&](udb::TField& f) { f.SetAsString(*bytes); });
    });
}

void TDataBinder::BindCheck(QCheckBox* box, const char* field) {
    TBinding& b = Add(box, field);
    b.Load = [this, box, &b] {
        const udb::TField* f = Field(b);
        box->setChecked(f && !f->IsNull() && f->AsBoolean());
    };
    connect(box, &QCheckBox::toggled, this,
            [this, &b](bool on) { Write(b, [&](udb::TField& f) { f.SetAsBoolean(on); }); });
}

void TDataBinder::BindInteger(QSpinBox* box, const char* field) {
    TBinding& b = Add(box, field);
    b.Load = [this, box, &b] {
        const udb::TField* f = Field(b);
        box->setValue(f && !f->IsNull() ? f->AsInteger() : 0);
    };
    connect(box, &QSpinBox::valueChanged, this,
            [this, &b](int value) { Write(b, [&](udb::TField& f) { f.SetAsInteger(value); }); });
}

void TDataBinder::BindFloat(QDoubleSpinBox* box, const char* field) {
    TBinding& b = Add(box, field);
    b.Load = [this, box, &b] {
        const udb::TField* f = Field(b);
        box->setValue(f && !f->IsNull() ? f->AsFloat() : 0.0);
    };
    connect(box, &QDoubleSpinBox::valueChanged, this,
            [this, &b](double value) { Write(b, [&](udb::TField& f) { f.SetAsFloat(value); }); });
}

void TDataBinder::BindChoice(QComboBox* box, const char* field) {
    TBinding& b = Add(box, field);
    b.Load = [this, box, &b] {
        const udb::TField* f = Field(b);
        const QString text = f ? FieldText(*f) : QString();
        box->setCurrentIndex(box->findText(text, Qt::MatchFixedString));
    };
    connect(box, &QComboBox::currentIndexChanged, this, [this, box, &b](int index) {
        const auto bytes = EncodeWindows1252(index < 0 ? QString() : box->itemText(index));
        Write(b, [&](udb::TField& f) {
            if (index < 0)
                f.Clear();
            else
                f.SetAsString(bytes.value_or(std::string()));
        });
    });
}

void TDataBinder::BindLookup(QComboBox* box, const char* field, std::function<TLookupItems()> items) {
    TBinding& b = Add(box, field);
    b.Items = std::move(items);
    b.Load = [this, box, &b] {
        const udb::TField* f = Field(b);
        if (!f || f->IsNull() || f->AsInteger() == 0) {
            box->setCurrentIndex(box->count() > 0 ? 0 : -1);
            return;
        }
        box->setCurrentIndex(box->findData(f->AsInteger()));
    };
    connect(box, &QComboBox::activated, this, [this, box, &b](int index) {
        const QVariant key = index < 0 ? QVariant() : box->itemData(index);
        Write(b, [&](udb::TField& f) {
            if (key.isValid())
                f.SetAsInteger(key.toInt());
            else
                f.Clear();
        });
    });
}

} // namespace skylore
