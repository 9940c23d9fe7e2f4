package ui;

import flash.display.Sprite;
import flash.text.TextField;

/** The greeting shown once the host has logged a user in. */
class WelcomePanel extends Sprite {
	var who:TextField;
	var group:TextField;

	public function new(width:Float, onOtherUser:Void->Void) {
		super();
		var hello = Theme.label(Texts.HELLO, 16, Theme.MUTED);
		hello.y = 8;
		addChild(hello);
		who = Theme.label("", 24, Theme.INK, true);
		who.y = 32;
		addChild(who);
		group = Theme.label("", 15, Theme.ACCENT, true);
		group.y = 72;
		addChild(group);
		var note = Theme.paragraph(Texts.WELCOME_NOTE, width, 14, Theme.MUTED);
		note.y = 112;
		addChild(note);
		var other = new Button(Texts.OTHER_USER, width, 40, Secondary, onOtherUser);
		other.y = 220;
		addChild(other);
	}

	/** classLabel empty: a privileged user, who belongs to no class. */
	public function show(name:String, surname:String, classLabel:String):Void {
		who.text = name + " " + surname + "!";
		group.text = classLabel == "" ? Texts.TEACHER : Texts.classOf(classLabel);
	}
}
