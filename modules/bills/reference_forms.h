#pragma once
// The record forms of the references, found by the class name the metadata gives
// (view:reference-form, else the container's view:form "formclass"). The program calls
// RegisterReferenceClasses once at start-up; a name the metadata gives that nobody registered
// fails the edit with an error naming the class, and a container that names none is edited in
// the generated record editor. It also sets the reference frame's rule hooks (the service
// types' resource links, the zones of a scheme).

void RegisterReferenceClasses();
