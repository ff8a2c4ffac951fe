#pragma once
// The words of the metadata documents: which elements may stand under which, and which attributes
// each may carry. Names are compared without regard to ASCII case, as the dictionary builder
// compares them. An element's meaning depends on where it stands: a "view:form" under a container
// takes other attributes than one under a field.

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QSet>

#include <memory>
#include <vector>

class TMetadataElementRule
{
public:
    explicit TMetadataElementRule(QByteArray AName) : FName(std::move(AName)) {}

    // The tag as the vocabulary spells it.
    const QByteArray &Name() const { return FName; }
    bool HasAttribute(QByteArrayView AName) const;
    // The rule of a child element with that tag, or nil when the tag may not stand here.
    const TMetadataElementRule *Child(QByteArrayView ATag) const;

private:
    friend class TMetadataVocabulary;
    QByteArray FName;
    QSet<QByteArray> FAttributes;                       // lower case
    QHash<QByteArray, const TMetadataElementRule *> FChildren; // lower-case tag
    // Every child element, whatever its tag, follows this rule (the parameter maps of an action).
    const TMetadataElementRule *FAnyChild = nullptr;
};

class TMetadataVocabulary
{
public:
    // The vocabulary of the dictionary builder and of the parts that read the document later.
    static const TMetadataVocabulary &Standard();

    // The rule of the document's top element, "database-definition".
    const TMetadataElementRule &Top() const { return *FTop; }

private:
    TMetadataVocabulary();
    TMetadataElementRule *Add(const char *Name, std::initializer_list<const char *> Attributes);
    static void Nest(TMetadataElementRule *Parent, std::initializer_list<TMetadataElementRule *> Children);

    std::vector<std::unique_ptr<TMetadataElementRule>> FRules;
    TMetadataElementRule *FTop = nullptr;
};
