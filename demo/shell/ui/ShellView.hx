package ui;

import flash.display.GradientType;
import flash.display.Sprite;
import flash.geom.Matrix;

/**
	The whole screen at 800 × 595: header with the title and the exit
	button, a centred card with the login and registration forms (or the
	greeting), the status line under it, and the exit confirmation on top.
	Only shows things; Shell decides what.
**/
class ShellView extends Sprite {
	static inline var HEADER_H = 70;
	static inline var CARD_W = 400;
	static inline var CARD_Y = 90;
	static inline var CARD_H = 420;
	static inline var PAD = 32;
	static inline var CONTENT_Y = 84;

	public var login(default, null):LoginForm;
	public var registration(default, null):RegistrationForm;
	public var welcome(default, null):WelcomePanel;
	public var tabs(default, null):Tabs;
	public var status(default, null):StatusBar;
	public var confirm(default, null):ConfirmDialog;
	public var exit(default, null):Button;

	public function new(actions:ShellActions) {
		super();
		drawPage();

		exit = new Button(Texts.EXIT, 110, 34, OnDark, actions.exit);
		exit.x = Theme.WIDTH - PAD - 110;
		exit.y = Math.round((HEADER_H - 34) / 2);
		addChild(exit);

		var card = new Sprite();
		card.x = Math.round((Theme.WIDTH - CARD_W) / 2);
		card.y = CARD_Y;
		card.graphics.beginFill(0x1F4E79, 0.10);
		card.graphics.drawRoundRect(0, 5, CARD_W, CARD_H, 18, 18);
		card.graphics.endFill();
		card.graphics.beginFill(Theme.CARD);
		card.graphics.drawRoundRect(0, 0, CARD_W, CARD_H, 18, 18);
		card.graphics.endFill();
		addChild(card);

		var inner = CARD_W - 2 * PAD;
		tabs = new Tabs([Texts.TAB_LOGIN, Texts.TAB_REGISTER], inner, actions.selectTab);
		tabs.x = PAD;
		tabs.y = 24;
		card.addChild(tabs);

		login = new LoginForm(inner, actions.logIn);
		registration = new RegistrationForm(inner, actions.register);
		welcome = new WelcomePanel(inner, actions.otherUser);
		for (panel in [(login : Sprite), registration, welcome]) {
			panel.x = PAD;
			panel.y = CONTENT_Y;
			card.addChild(panel);
		}

		status = new StatusBar(600);
		status.x = Math.round((Theme.WIDTH - 600) / 2);
		status.y = CARD_Y + CARD_H + 12;
		addChild(status);

		confirm = new ConfirmDialog(actions.confirmExit, actions.cancelExit);
		confirm.visible = false;
		addChild(confirm);

		showForm(0);
	}

	/** 0: login form, 1: registration form. */
	public function showForm(index:Int):Void {
		tabs.visible = true;
		tabs.select(index);
		login.visible = index == 0;
		registration.visible = index == 1;
		welcome.visible = false;
	}

	public function showWelcome(name:String, surname:String, classLabel:String):Void {
		welcome.show(name, surname, classLabel);
		tabs.visible = false;
		login.visible = false;
		registration.visible = false;
		welcome.visible = true;
	}

	function drawPage():Void {
		var m = new Matrix();
		m.createGradientBox(Theme.WIDTH, Theme.HEIGHT, Math.PI / 2);
		graphics.beginGradientFill(GradientType.LINEAR, [Theme.PAGE_TOP, Theme.PAGE_BOTTOM], [1, 1], [0, 255], m);
		graphics.drawRect(0, 0, Theme.WIDTH, Theme.HEIGHT);
		graphics.endFill();
		graphics.beginFill(Theme.HEADER);
		graphics.drawRect(0, 0, Theme.WIDTH, HEADER_H);
		graphics.endFill();

		var title = Theme.label(Texts.APP_TITLE, 26, Theme.HEADER_TEXT, true);
		title.x = PAD;
		title.y = 8;
		addChild(title);
		var subtitle = Theme.label(Texts.APP_SUBTITLE, 13, Theme.HEADER_MUTED);
		subtitle.x = PAD + 1;
		subtitle.y = 42;
		addChild(subtitle);
	}
}
